// Converting a large judged input in pieces on two threads.
//
// The input is cut just after a line feed near every multiple of the piece
// size.  In the Shift_JIS and EUC-JP families a line feed byte is always a
// line ending of its own (no second or third byte of a character is 0A, and
// a lead byte followed by one is a lone lead whose substitute comes before
// it), and once a line ending is written every reader and writer of these
// conversions is back where it starts: no look-ahead (CR LF, a katakana and
// its sound mark, a JIS X 0213 base and its mark) crosses it, and nothing
// waits to be written.  So the output of the whole is the outputs of the
// pieces one after the other, each piece converted from a fresh start
// (only the first writes a byte-order mark), and the record of
// unconvertible characters is the pieces' records with their positions
// moved by where each piece starts, counts added (saturating as one count
// does).  Not taken where that does not hold: ISO-2022-JP output (its
// character set lasts beyond a line), line endings removed (a sound mark
// joins across them), other source families, the copy.
//
// The calling thread and one more take the pieces in order.  The calling
// thread writes a piece straight to the caller's writer when every piece
// before it has been handed over, else into memory; the other thread always
// converts into memory, at most kAhead pieces ahead of what has been handed
// over.  A piece in memory is written there by the loop itself
// (convert/memory_out.h) and copied once, to the caller's writer.  All calls of the caller's writer are made on the calling thread,
// in pieces of at most 8192 bytes, in the order of the input.  Under the
// strict policy, or when the writer stops the conversion, nothing after the
// piece where it stopped is handed over.
//
// Input: a buffer, or a regular file or the spill of a stream once judging
// has read all of it (read with positioned reads, core/input.h).  Small
// inputs, the WebAssembly build and files on Windows stay on one thread, and
// so does an input with a piece over four times the nominal size (lines
// that long).  Memory held besides one thread's: a second context, a read
// buffer of 256 KiB per thread, and the output of at most kAhead pieces of
// at most 4 MiB of input each (about 1.5 MiB of UTF-8 per MiB of Japanese
// text).
#ifndef TKV_CONVERT_PIECES_H
#define TKV_CONVERT_PIECES_H

#include <climits>
#include <cstddef>

#include "core/internal.h"

namespace tkv {

// Inputs shorter than this are converted on one thread.
constexpr size_t kPiecesFrom = size_t{4} << 20;
// Nominal size of a piece: large enough that a thread's hand-off costs
// nothing next to the piece, small enough to keep the memory held low.
constexpr size_t kPieceBytes = size_t{1} << 20;

constexpr int kNotInPieces = INT_MIN;

// Converts the input of the running call, judged as `judged`, in pieces
// when it qualifies; else returns kNotInPieces having done nothing.
int convert_in_pieces(TkvInfo *ctx, int judged, int out_type);

// For tests: inputs of at least `from` bytes are converted in pieces of
// about `piece` bytes (0, 0: the defaults).
void set_piece_sizes(size_t from, size_t piece);
// The number of pieces of the last conversion on this thread (0: one thread).
int last_piece_count();

} // namespace tkv

#endif // TKV_CONVERT_PIECES_H
