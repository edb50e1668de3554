// CStream: the growable in-memory byte stream with one read/write position. Resource loaders,
// game saves, compressed blocks and the data-structure text forms go through it.
//
// All numbers are little-endian. Formats written at the position:
//   int32   4 bytes, two's complement      bool    an int32, 1 or 0
//   double  8 bytes of the IEEE-754 value  string  int32 length L, then L bytes (no NUL)
//   block   int32 length N, then N bytes   compressed block: int32 N, then a zlib stream
//                                          padded with zero bytes up to N
//
// size is the allocated length, not a count of bytes written: writes past the end grow the
// block (doubling), so after writing, size is usually larger than position. A stream holds
// less than 2 GiB.
//
// Reading outside input: a read that cannot be satisfied (a number with too few bytes left, a
// string or block length that is negative or longer than what remains, a compressed block that
// does not inflate) returns 0 / false / 0.0 / null / -1, leaves the position where the read
// began and sets the stream's read-failed flag. The stream stays usable; the flag stays set
// until ClearReadFailed.
#pragma once

#include <cstdint>

class CStream {
public:
    // A stream of size zeroed bytes (no data when size <= 0), position 0, owned.
    explicit CStream(int32_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Destroys and frees a stream; null is allowed.
    static void Delete(CStream* stream);

    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    uint8_t* GetMemory() const { return m_data; }
    // No check: reads and writes treat a position outside 0..size safely.
    void SetPosition(int64_t position) { m_position = position; }
    // Bytes from the position to the end (0 when the position is outside 0..size).
    int64_t GetRemaining() const {
        return (m_position < 0 || m_position >= m_size) ? 0 : m_size - m_position;
    }
    // origin 0: position := offset; 1: position += offset; 2: position := size + offset; any
    // other origin leaves the position. No clamping. Returns the new position.
    int64_t Seek(int64_t offset, int origin);

    // Copies min(n, size - position) bytes from the position and advances; returns the count
    // (0 when dst is null, n <= 0 or nothing remains).
    int32_t ReadBuffer(void* dst, int32_t n);
    int32_t Read(void* dst, int32_t n) { return ReadBuffer(dst, n); }
    // Writes n bytes at the position, growing the block when needed; returns n, or 0 when
    // n <= 0, src is null, the position is negative or the stream would reach 2 GiB.
    int32_t WriteBuffer(const void* src, int32_t n);
    int32_t Write(const void* src, int32_t n) { return WriteBuffer(src, n); }

    int32_t ReadInteger();
    bool ReadBoolean();  // true for any non-zero int32
    double ReadReal();
    void WriteInteger(int32_t value);
    void WriteBoolean(uint8_t value);  // writes 1 when value == 1, else 0
    void WriteReal(double value);

    // Reads a string into a new NUL-terminated tracked block stored in out (owned by the
    // caller; out is overwritten, not freed). Length 0 gives out = null and 0. Returns the
    // number of bytes read, or -1 (out = null) when the length is bad.
    int32_t ReadString(char*& out);
    // The same, returning the block (null for length 0 or a failed read).
    char* ReadNewString();
    // Length and bytes; null is written as length 0.
    void WriteString(const char* text);

    // Reads a block into a new owned stream positioned at 0 (length 0 gives an empty stream);
    // null when the length is bad. Free with CStream::Delete.
    CStream* ReadStream();

    // Takes n bytes from other's position. n == 0: all of other (from 0 to its size) is
    // written at this position and other's position moves to its end. borrow: this stream
    // becomes a view of the next n bytes of other (cut to what remains; nothing copied; never
    // freed by this stream; must not outlive other), position n. Otherwise min(n, what
    // remains) bytes are written at this position. other's position advances past the bytes
    // taken. Returns the bytes taken (0 for a negative n).
    int32_t CopyFrom(CStream* other, int64_t n, bool borrow);

    // Replaces the contents with a file's bytes from offset on, found in the save area first
    // and in the game bundle second. The position is not changed. False (stream left empty)
    // when neither has the file or the offset is outside it.
    bool LoadFromFile(const char* name, int32_t offset);

    // out := a new tracked text of two upper-case hex digits for each of the first position
    // bytes; returns position. Position <= 0 gives out = null and 0.
    int32_t ConvertToHex(char*& out);
    // Replaces the contents with the bytes of a hex text (pairs of digits, either case),
    // position 0. Decoding stops at the first pair that is not two hex digits; an unpaired
    // last character is ignored. An empty or null text changes nothing.
    void ConvertFromHex(const char* text);

    // Writes a compressed block holding all of other (other's position is kept).
    void WriteCompressed(CStream* other);
    // Reads a compressed block at the position into a new stream positioned at 0 (its size is
    // its allocated length: the inflated bytes followed by zero bytes). Null when the block is
    // bad, does not inflate, or would inflate to more than Stream_MaxInflatedSize bytes.
    CStream* ZDecompressStream();

    bool ReadFailed() const { return m_readFailed; }
    void ClearReadFailed() { m_readFailed = false; }

private:
    // Makes room for n bytes at the position; false when that is impossible.
    bool Reserve(int64_t n);
    // Reads a length prefix (int32) that must be 0..what remains after it. On failure the
    // position is restored to start, the failed flag set, and false returned.
    bool ReadLength(int32_t& length);
    void FreeData();

    uint8_t m_borrowed;  // 1 when m_data points into another stream and is not owned
    int64_t m_size;
    int64_t m_position;
    uint8_t* m_data;
    bool m_readFailed;
};

// Inflated data larger than this is refused (a corrupt or hostile block must not make the
// runner allocate gigabytes).
constexpr int32_t Stream_MaxInflatedSize = 256 * 1024 * 1024;

// zlib pumps in 16 KB steps between two streams, from source's position on. Deflate: level as
// deflateInit (-1 default); 0 or -1 when a write to destination failed. Inflate: 0 when the
// zlib stream ended, -3 for bad or truncated data, -4 for memory, -1 for a failed write or
// output beyond maxOutput bytes.
int32_t Stream_Deflate(CStream* source, CStream* destination, int level);
int32_t Stream_Inflate(CStream* source, CStream* destination,
                       int32_t maxOutput = Stream_MaxInflatedSize);
