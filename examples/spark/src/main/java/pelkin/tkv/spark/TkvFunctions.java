package pelkin.tkv.spark;

import java.util.ArrayList;
import java.util.List;

import org.apache.spark.sql.Row;
import org.apache.spark.sql.RowFactory;
import org.apache.spark.sql.SparkSession;
import org.apache.spark.sql.SparkSessionExtensions;
import org.apache.spark.sql.api.java.UDF1;
import org.apache.spark.sql.api.java.UDF2;
import org.apache.spark.sql.catalyst.FunctionIdentifier;
import org.apache.spark.sql.catalyst.expressions.Expression;
import org.apache.spark.sql.catalyst.expressions.ExpressionInfo;
import org.apache.spark.sql.catalyst.expressions.Literal;
import org.apache.spark.sql.classic.UserDefinedFunctionUtils;
import org.apache.spark.sql.expressions.SparkUserDefinedFunction;
import org.apache.spark.sql.types.DataTypes;
import org.apache.spark.sql.types.StructType;

import pelkin.tkv.Detection;
import pelkin.tkv.Tkv;
import pelkin.tkv.TkvException;
import scala.Function1;
import scala.Tuple3;
import scala.collection.immutable.Seq;
import scala.jdk.javaapi.CollectionConverters;

/**
 * SQL functions over binary columns (for example the {@code content} of
 * {@code spark.read.format("binaryFile")}):
 * <ul>
 * <li>{@code tkv_detect(content)}: the judgement, a struct of {@code type}
 * (the code type, or the set of candidate flags when undecided), {@code name}
 * (its formal name, the candidates' names joined by ';' when undecided),
 * {@code candidates} (formal names: the one type when decided, none for empty
 * input) and {@code line_endings} ("LF", "CR", "CRLF"; none when undecided);</li>
 * <li>{@code tkv_decode(content[, from])}: the text, read as the code type
 * named {@code from} (any name the library knows: "cp932", "s1", "EUC-JP",
 * ...) or judged when {@code from} is left out or NULL; NULL when judging is
 * undecided.</li>
 * </ul>
 * Names come from the library's registry through {@link Tkv}.
 *
 * <p>{@link #register(SparkSession)} adds them to a running session;
 * {@code spark.sql.extensions=pelkin.tkv.spark.TkvExtensions} adds them to
 * every session.
 */
public final class TkvFunctions {

    public static final String DETECT = "tkv_detect";
    public static final String DECODE = "tkv_decode";

    /** The result type of {@code tkv_detect}. */
    public static final StructType DETECTION = new StructType()
            .add("type", DataTypes.IntegerType, false)
            .add("name", DataTypes.StringType, false)
            .add("candidates", DataTypes.createArrayType(DataTypes.StringType, false), false)
            .add("line_endings", DataTypes.createArrayType(DataTypes.StringType, false), false);

    private static final int[] LINE_ENDING_BITS = {Tkv.LTYPE_LF, Tkv.LTYPE_CR, Tkv.LTYPE_CRLF};
    private static final String[] LINE_ENDING_NAMES = {"LF", "CR", "CRLF"};

    private TkvFunctions() {
    }

    /** Adds {@code tkv_detect} and {@code tkv_decode} to the session's functions. */
    public static void register(SparkSession spark) {
        var registry = ((org.apache.spark.sql.classic.SparkSession) spark).sessionState().functionRegistry();
        for (Tuple3<FunctionIdentifier, ExpressionInfo, Function1<Seq<Expression>, Expression>> f : descriptions()) {
            // As spark.udf().register does: a temporary function of the session.
            registry.createOrReplaceTempFunction(f._1().funcName(), f._3(), "scala_udf");
        }
    }

    /** Adds the functions to every session made with these extensions. */
    static void inject(SparkSessionExtensions extensions) {
        descriptions().forEach(extensions::injectFunction);
    }

    private static List<Tuple3<FunctionIdentifier, ExpressionInfo, Function1<Seq<Expression>, Expression>>>
            descriptions() {
        SparkUserDefinedFunction detect = (SparkUserDefinedFunction) org.apache.spark.sql.functions
                .udf((UDF1<byte[], Row>) TkvFunctions::detect, DETECTION).withName(DETECT);
        SparkUserDefinedFunction decode = (SparkUserDefinedFunction) org.apache.spark.sql.functions
                .udf((UDF2<byte[], String, String>) TkvFunctions::decode, DataTypes.StringType).withName(DECODE);
        return List.of(
                new Tuple3<>(FunctionIdentifier.apply(DETECT),
                        info(DETECT, "_FUNC_(content) - judges the encoding of binary content: "
                                + "struct<type, name, candidates, line_endings>"),
                        children -> udf(detect, children, 1, 1)),
                new Tuple3<>(FunctionIdentifier.apply(DECODE),
                        info(DECODE, "_FUNC_(content[, from]) - decodes binary content as the code type named from, "
                                + "judged when it is left out or NULL; NULL when judging is undecided"),
                        children -> udf(decode, checkTypeName(children), 1, 2)));
    }

    private static ExpressionInfo info(String name, String usage) {
        return new ExpressionInfo(TkvFunctions.class.getName(), null, name, usage, "", "", "", "", "", "", "");
    }

    /** The function applied to its arguments; missing optional ones are NULL. */
    private static Expression udf(SparkUserDefinedFunction f, Seq<Expression> children, int min, int max) {
        if (children.size() < min || children.size() > max) {
            throw new IllegalArgumentException(f.name() + " takes " + (min == max ? min + "" : min + " or " + max)
                    + " arguments, not " + children.size());
        }
        List<Expression> args = new ArrayList<>(CollectionConverters.asJava(children));
        while (args.size() < max) {
            args.add(Literal.create(null, DataTypes.StringType));
        }
        return UserDefinedFunctionUtils.toScalaUDF(f, CollectionConverters.asScala(args).toList());
    }

    /** A type name given as a literal is checked once, when the query is analysed. */
    private static Seq<Expression> checkTypeName(Seq<Expression> children) {
        if (children.size() == 2 && children.apply(1) instanceof Literal) {
            Object name = ((Literal) children.apply(1)).value();
            if (name != null) {
                typeOf(name.toString());
            }
        }
        return children;
    }

    private static int typeOf(String name) {
        int type = Tkv.lookupType(name);
        if (type < 0) {
            throw new IllegalArgumentException(DECODE + ": unknown code type " + name);
        }
        return type;
    }

    static Row detect(byte[] content) {
        if (content == null) {
            return null;
        }
        Detection d = Tkv.detect(content);
        List<String> candidates = new ArrayList<>();
        for (int type : d.candidates()) {
            candidates.add(Tkv.formalName(type));
        }
        List<String> lineEndings = new ArrayList<>();
        for (int i = 0; i < LINE_ENDING_BITS.length; i++) {
            if ((d.lineEndings() & LINE_ENDING_BITS[i]) != 0) {
                lineEndings.add(LINE_ENDING_NAMES[i]);
            }
        }
        return RowFactory.create(d.type(), d.name(), candidates, lineEndings);
    }

    static String decode(byte[] content, String from) {
        if (content == null) {
            return null;
        }
        try {
            return Tkv.decode(content, from == null ? Tkv.TYPE_EMPTY : typeOf(from));
        } catch (TkvException e) {
            if (e.isUndecided()) {
                return null;
            }
            throw e;
        }
    }
}
