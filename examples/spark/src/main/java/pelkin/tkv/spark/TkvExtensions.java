package pelkin.tkv.spark;

import org.apache.spark.sql.SparkSessionExtensions;
import org.apache.spark.sql.SparkSessionExtensionsProvider;

import scala.runtime.BoxedUnit;

/**
 * {@code tkv_detect} and {@code tkv_decode} in every session, set with
 * {@code --conf spark.sql.extensions=pelkin.tkv.spark.TkvExtensions}; see
 * {@link TkvFunctions}.
 */
public final class TkvExtensions implements SparkSessionExtensionsProvider {

    @Override
    public BoxedUnit apply(SparkSessionExtensions extensions) {
        TkvFunctions.inject(extensions);
        return BoxedUnit.UNIT;
    }
}
