// tkv_detect(BLOB), tkv_decode(BLOB[, from]) and tkv_encode(VARCHAR, to):
// judging and conversion of values already in a table, one libtkv context
// per thread of the query.
#include <string>

#include "duckdb/common/exception.hpp"
#include "duckdb/common/types/value.hpp"
#include "duckdb/common/vector/flat_vector.hpp"
#include "duckdb/common/vector/string_vector.hpp"
#include "duckdb/common/vector/unified_vector_format.hpp"
#include "duckdb/execution/expression_executor_state.hpp"
#include "duckdb/function/scalar_function.hpp"
#include "duckdb/main/extension/extension_loader.hpp"

#include "context.hpp"
#include "extension.hpp"
#include "names.hpp"

namespace tkv_duckdb {

using namespace duckdb;

namespace {

// One per thread of a query, made by InitThreadState. Each row's conversion is written into out,
// which is cleared and refilled, before being added to the result vector.
struct ThreadState : public FunctionLocalState {
    Context ctx;
    std::string out;
    // The last type name looked up and its type: the name is usually the
    // same constant on every row.
    std::string name;
    // 0 means nothing is cached yet: TypeNamed uses the cache only when type is positive, so an
    // empty first name is still looked up.
    int type = 0;
};

// Throws bad_alloc when create_tkv gives no context, so the row functions never run with a null
// context.
unique_ptr<FunctionLocalState> InitThreadState(ExpressionState &, const BoundFunctionExpression &, FunctionData *) {
    auto state = make_uniq<ThreadState>();
    if (!state->ctx) throw std::bad_alloc();
    return state;
}

ThreadState &GetState(ExpressionState &state) {
    return ExecuteFunctionState::GetFunctionState(state)->Cast<ThreadState>();
}

// Looks a name up only when it differs from the last one. For example, tkv_decode(col, 'CP932')
// over a million rows looks up "CP932" once per thread. A lookup giving zero or a negative status
// throws, naming the calling function.
int TypeNamed(ThreadState &state, const string_t &value, const char *function) {
    const std::string name = value.GetString();
    if (name == state.name && state.type > 0) return state.type;
    const int type = LookupType(name);
    if (type <= 0) throw InvalidInputException("%s: no code type is named \"%s\"", function, name);
    state.name = name;
    state.type = type;
    return type;
}

// Output callback of tkv_convert_buffer: each piece is appended to the string given as user_data,
// and 0 is returned for every piece.
int AppendOutput(const char *data, size_t length, void *user_data) {
    static_cast<std::string *>(user_data)->append(data, length);
    return 0;
}

// judged is a set of flags here. Each registry type whose flag bit is set adds its formal name,
// joined by ", " in registry order.
std::string CandidateList(int judged) {
    std::string list;
    for (const CodeType &t : CodeTypes()) {
        if (!(static_cast<uint32_t>(judged) & t.flag)) continue;
        if (!list.empty()) list += ", ";
        list += t.formal_name;
    }
    return list;
}

// Converts into state.out; throws for what the caller cannot be handed.
void Convert(ThreadState &state, const char *function, const string_t &input, int in_type, int out_type,
             int force) {
    // AppendOutput only appends, so the previous row's output must go first.
    state.out.clear();
    const int status = tkv_convert_buffer(state.ctx.get(), input.GetData(), input.GetSize(), in_type, out_type,
                                          force, nullptr, AppendOutput, &state.out);
    if (status == SUCCESS) return;
    // A status of 64 or more is an undecided judgement given as candidate flags. With force 0 the
    // input is left unconverted, so the caller is asked to name the type instead.
    if (status >= 64)
        throw InvalidInputException("%s: the encoding could be any of %s; name it as the second argument", function,
                                    CandidateList(status));
    if (status == EUEXPEOD) throw InvalidInputException("%s: the input ends inside a character", function);
    // Other failures are named by StatusName, or given as a number when libtkv has no name for
    // them.
    throw InvalidInputException("%s: conversion failed (%s)", function, StatusName(status));
}

// Calls body(row, input, name) for each row whose arguments are all valid,
// NULL elsewhere.
template <class Body>
void ForEachRow(DataChunk &args, Vector &result, Body body) {
    // Reads both arguments through the unified format, so constant and dictionary vectors work
    // too. For each logical row, i and n are the physical indices of the input and of the name,
    // taken through their selection vectors.
    const idx_t count = args.size();
    UnifiedVectorFormat inputs;
    args.data[0].ToUnifiedFormat(inputs);
    UnifiedVectorFormat names;
    const bool has_name = args.ColumnCount() > 1;
    if (has_name) args.data[1].ToUnifiedFormat(names);
    const string_t *input_data = inputs.GetData<string_t>();
    const string_t *name_data = has_name ? names.GetData<string_t>() : nullptr;
    // The result is made flat so that SetNull and the callers' out arrays can address it by
    // logical row.
    result.SetVectorType(VectorType::FLAT_VECTOR);
    for (idx_t row = 0; row < count; ++row) {
        const idx_t i = inputs.sel->get_index(row);
        const idx_t n = has_name ? names.sel->get_index(row) : 0;
        // A NULL in either argument makes the row NULL without calling body, so tkv_encode(x,
        // NULL) gives NULL, not an error.
        if (!inputs.validity.RowIsValid(i) || (has_name && !names.validity.RowIsValid(n))) {
            FlatVector::SetNull(result, row, true);
            continue;
        }
        body(row, input_data[i], has_name ? &name_data[n] : nullptr);
    }
}

// Without a type argument, TYPE_EMPTY and force 0 let libtkv judge each blob, so an undecided one
// throws. With a type, force 1 converts the blob as that type.
void DecodeFunction(DataChunk &args, ExpressionState &expr_state, Vector &result) {
    ThreadState &state = GetState(expr_state);
    string_t *out = FlatVector::GetDataMutable<string_t>(result);
    ForEachRow(args, result, [&](idx_t row, const string_t &input, const string_t *from) {
        const int in_type = from ? TypeNamed(state, *from, "tkv_decode") : TYPE_EMPTY;
        Convert(state, "tkv_decode", input, in_type, TYPE_UTF8, from != nullptr);
        // The row's bytes are stored in the result vector, which leaves state.out free for the
        // next row.
        out[row] = StringVector::AddString(result, state.out.data(), state.out.size());
    });
}

// The target type always comes from the second argument and the conversion is always forced. The
// result is a BLOB because the target need not be UTF-8.
void EncodeFunction(DataChunk &args, ExpressionState &expr_state, Vector &result) {
    ThreadState &state = GetState(expr_state);
    string_t *out = FlatVector::GetDataMutable<string_t>(result);
    ForEachRow(args, result, [&](idx_t row, const string_t &input, const string_t *to) {
        Convert(state, "tkv_encode", input, TYPE_UTF8, TypeNamed(state, *to, "tkv_encode"), 1);
        out[row] = StringVector::AddStringOrBlob(result, state.out.data(), state.out.size());
    });
}

// The struct of tkv_detect: the judged value as is, the formal name when decided, the candidates'
// formal names, and the line endings found.
LogicalType DetectionType() {
    child_list_t<LogicalType> fields;
    fields.emplace_back("type", LogicalType::INTEGER);
    fields.emplace_back("name", LogicalType::VARCHAR);
    fields.emplace_back("candidates", LogicalType::LIST(LogicalType::VARCHAR));
    fields.emplace_back("line_endings", LogicalType::LIST(LogicalType::VARCHAR));
    return LogicalType::STRUCT(std::move(fields));
}

void DetectFunction(DataChunk &args, ExpressionState &expr_state, Vector &result) {
    ThreadState &state = GetState(expr_state);
    const LogicalType type = DetectionType();
    ForEachRow(args, result, [&](idx_t row, const string_t &input, const string_t *) {
        int judged_type = 0;
        int ltype = 0;
        const int judged =
            tkv_judges_buffer(state.ctx.get(), &judged_type, &ltype, input.GetData(), input.GetSize(), TYPE_EMPTY);
        if (judged < 0) throw InvalidInputException("tkv_detect: judging failed (%s)", StatusName(judged));
        vector<Value> candidates;
        Value name(LogicalType::VARCHAR); // NULL unless decided
        // 1 to 63 is a single decided type, and 64 or more is a set of candidate flags. A result
        // of 0 takes neither branch, so name stays NULL and the candidates list stays empty.
        if (judged > 0 && judged < 64) {
            name = Value(TypeName(judged));
            candidates.push_back(name);
        } else if (judged >= 64) {
            for (const CodeType &t : CodeTypes())
                if (static_cast<uint32_t>(judged) & t.flag) candidates.emplace_back(t.formal_name);
        }
        vector<Value> line_endings;
        if (name.IsNull()) ltype = 0; // those of an undecided judgement belong to no type
        // Each bit adds its own name, so one row can list more than one kind of line ending.
        if (ltype & LTYPE_LF) line_endings.emplace_back("LF");
        if (ltype & LTYPE_CR) line_endings.emplace_back("CR");
        if (ltype & LTYPE_CRLF) line_endings.emplace_back("CRLF");
        result.SetValue(row, Value::STRUCT(type, {Value::INTEGER(judged), name,
                                                  Value::LIST(LogicalType::VARCHAR, std::move(candidates)),
                                                  Value::LIST(LogicalType::VARCHAR, std::move(line_endings))}));
    });
}

} // namespace

// Both tkv_decode overloads share DecodeFunction, which tells them apart by the column count in
// ForEachRow. Every function passes InitThreadState, so each thread gets its own context and type
// cache.
void RegisterScalarFunctions(ExtensionLoader &loader) {
    // Each can throw: a name that is no type, an undecided judgement, input
    // that ends inside a character.
    ScalarFunctionSet decode("tkv_decode");
    decode.AddFunction(ScalarFunction({LogicalType::BLOB}, LogicalType::VARCHAR, DecodeFunction, nullptr, nullptr,
                                      InitThreadState));
    decode.AddFunction(ScalarFunction({LogicalType::BLOB, LogicalType::VARCHAR}, LogicalType::VARCHAR,
                                      DecodeFunction, nullptr, nullptr, InitThreadState));
    decode.SetFallible();
    loader.RegisterFunction(std::move(decode));
    ScalarFunction encode("tkv_encode", {LogicalType::VARCHAR, LogicalType::VARCHAR}, LogicalType::BLOB,
                          EncodeFunction, nullptr, nullptr, InitThreadState);
    encode.SetFallible();
    loader.RegisterFunction(std::move(encode));
    ScalarFunction detect("tkv_detect", {LogicalType::BLOB}, DetectionType(), DetectFunction, nullptr, nullptr,
                          InitThreadState);
    detect.SetFallible();
    loader.RegisterFunction(std::move(detect));
}

} // namespace tkv_duckdb
