// The "tkv-<name>" encodings: DuckDB's CSV reader (read_csv, COPY FROM)
// decodes a file through them into UTF-8, piece by piece.
//
// DuckDB's hook is a function that gets the encoded piece (its read
// position, size and whether it is the file's last), an output area and an
// overflow area of GetBytesPerIteration() bytes for the part of a character
// that does not fit.  It gets no state of its own, yet decoding is stateful:
// a character cut at a piece's end, the shift state of ISO-2022-JP, a CR
// that may begin a CRLF.  The coder of libtkv holds all of that; each file
// being read has one coder, found by the address of the reader's encoded
// buffer, which lives as long as the reader.
//
// DuckDB takes a call that writes nothing for the end of the file.  With a
// given type the coder writes as the input comes, so only a whole buffer of
// input that decodes to nothing (escape sequences alone) would end it early.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "duckdb/common/exception.hpp"
#include "duckdb/execution/operator/csv_scanner/encode/csv_encoder.hpp"
#include "duckdb/function/encoding_function.hpp"
#include "duckdb/main/config.hpp"
#include "duckdb/main/extension/extension_loader.hpp"

#include "context.hpp"
#include "extension.hpp"
#include "names.hpp"

namespace tkv_duckdb {

using namespace duckdb;

namespace {

// The size of the reader's overflow area.  When less room than this is left
// in the output, the coder writes into an area of its own, and what does not
// fit the output goes to the overflow area.
constexpr idx_t kOverflowBytes = 64;

// The members of DuckDB's CSVEncoder from the encoded buffer on, in their
// order.  The hook is handed that buffer, the overflow area and its size;
// their addresses in this view are checked against them before the count of
// bytes read is taken from it (see StreamOffset).
struct EncoderView {
    CSVEncoderBuffer encoded_buffer;
    CSVEncoderBuffer remaining_bytes_buffer;
    optional_ptr<EncodingFunction> encoding_function;
    char pass_on_byte;
    bool has_pass_on_byte;
    idx_t encoded_bytes_read;
};

// The offset in the file of the encoded buffer's read position.  A file is
// read again from its start (after the sniffer, for a second scan), and a
// new reader may get a freed one's address: offset 0 tells that a file
// begins.
idx_t StreamOffset(CSVEncoderBuffer &encoded, char *overflow, idx_t &overflow_size, EncodingFunction *function) {
    const auto *view = reinterpret_cast<const EncoderView *>(&encoded);
    if (view->remaining_bytes_buffer.Ptr() != overflow ||
        &view->remaining_bytes_buffer.actual_encoded_buffer_size != &overflow_size ||
        view->encoding_function.get() != function)
        throw InternalException("tkv: this DuckDB's text reader is not the one the extension was built for");
    // Read from the file: everything up to the end of the encoded buffer,
    // plus the one byte read ahead to learn whether the file goes on.
    const idx_t buffer_end = view->encoded_bytes_read - (view->has_pass_on_byte ? 1 : 0);
    return buffer_end - encoded.GetSize() + encoded.cur_pos;
}

struct Stream {
    Context ctx;
    TkvCoder *coder = nullptr;
    idx_t offset = 0; // of the next byte the coder gets
    ~Stream() {
        if (coder) tkv_coder_close(coder, nullptr);
    }
};

// The files being read, by the address of their reader's encoded buffer.  A
// file's entry goes when its end has been decoded; one whose reading was
// given up stays until a reader at the same address starts a file.
std::mutex g_streams_mutex;
std::unordered_map<const void *, std::unique_ptr<Stream>> g_streams;

std::unique_ptr<Stream> Remove(const void *key) {
    std::lock_guard<std::mutex> lock(g_streams_mutex);
    auto found = g_streams.find(key);
    if (found == g_streams.end()) return nullptr;
    std::unique_ptr<Stream> stream = std::move(found->second);
    g_streams.erase(found);
    return stream;
}

[[noreturn]] void Fail(const void *key, const std::string &encoding, int status) {
    Remove(key); // the coder is closed outside the lock, by the returned owner
    const std::string what = status == EUEXPEOD ? std::string("the file ends inside a character")
                                                : "decoding failed (" + StatusName(status) + ")";
    throw InvalidInputException("%s: %s", encoding, what);
}

// The stream of the file being read, opened when the file begins; NULL when
// its end has been decoded already.
Stream *StreamFor(CSVEncoderBuffer &encoded, char *overflow, idx_t &overflow_size, EncodingFunction *function) {
    const idx_t offset = StreamOffset(encoded, overflow, overflow_size, function);
    if (offset != 0) {
        std::lock_guard<std::mutex> lock(g_streams_mutex);
        auto found = g_streams.find(&encoded);
        if (found == g_streams.end()) {
            if (encoded.last_buffer && !encoded.HasDataToRead()) return nullptr;
            throw InternalException("tkv: no decoding state for a file read from byte %llu", offset);
        }
        if (found->second->offset != offset)
            throw InternalException("tkv: the reader skipped from byte %llu to %llu", found->second->offset, offset);
        return found->second.get();
    }
    Remove(&encoded); // a file read again, or a reader at a freed one's address
    // A coder from the encoding's name (without "tkv-").
    const std::string encoding = function->GetName();
    auto stream = std::make_unique<Stream>();
    if (!stream->ctx) throw std::bad_alloc();
    stream->coder = tkv_coder_open(stream->ctx.get(), LookupType(encoding.substr(4)), TYPE_UTF8, 1);
    if (!stream->coder) Fail(&encoded, encoding, stream->ctx.get()->status);
    std::lock_guard<std::mutex> lock(g_streams_mutex);
    auto &slot = g_streams[&encoded];
    slot = std::move(stream);
    return slot.get();
}

void Decode(CSVEncoderBuffer &encoded, char *out, idx_t &out_pos, const idx_t out_size, char *overflow,
            idx_t &overflow_size, EncodingFunction *function) {
    Stream *stream = StreamFor(encoded, overflow, overflow_size, function);
    if (!stream) return;
    const bool last = encoded.last_buffer;
    while (true) {
        size_t in_len = encoded.GetSize() - encoded.cur_pos;
        const size_t room = out_size - out_pos;
        if (room == 0) return;
        // Into the output while the coder's steps fit; when the room left is
        // small, through an area of its own whose surplus goes to the
        // overflow area.
        char small[kOverflowBytes * 2];
        const bool via_small = room < kOverflowBytes;
        char *dst = via_small ? small : out + out_pos;
        size_t dst_len = via_small ? room + kOverflowBytes : room;
        const int result = tkv_coder_convert(stream->coder, encoded.Ptr() + encoded.cur_pos, &in_len, dst, &dst_len,
                                             last ? 1 : 0);
        encoded.cur_pos += in_len;
        stream->offset += in_len;
        if (result < 0) Fail(&encoded, function->GetName(), result);
        if (via_small) {
            const size_t direct = dst_len < room ? dst_len : room;
            std::memcpy(out + out_pos, small, direct);
            out_pos += direct;
            overflow_size = dst_len - direct;
            std::memcpy(overflow, small + direct, overflow_size);
        } else {
            out_pos += dst_len;
        }
        if (result == TKV_INPUT_EMPTY) {
            if (last) {
                // The end: what close returns for the whole file (a count of
                // substitutes is no error).
                TkvCoder *coder = stream->coder;
                stream->coder = nullptr;
                const int status = tkv_coder_close(coder, nullptr);
                if (status < 0) Fail(&encoded, function->GetName(), status);
                Remove(&encoded);
            }
            return;
        }
        if (overflow_size > 0 || out_pos == out_size) return;
        if (in_len == 0 && dst_len == 0)
            throw InternalException("tkv: the coder made no progress with %llu bytes of room", room);
    }
}

} // namespace

void RegisterEncodings(ExtensionLoader &loader) {
    auto &config = DBConfig::GetConfig(loader.GetDatabaseInstance());
    for (const CodeType &type : CodeTypes()) {
        for (const std::string &name : type.names) {
            // Lookup bytes 1: the coder takes every byte it is given, so
            // none has to be passed on to the next piece.
            config.RegisterEncodeFunction(EncodingFunction("tkv-" + name, Decode, kOverflowBytes, 1));
        }
    }
}

} // namespace tkv_duckdb
