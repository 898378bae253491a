#include "RORiv/Slot/Cobs.h"

#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "platform/SerialPort.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <cpuid.h>
#include <immintrin.h>
#endif

// ---- COBS -----------------------------------------------------------------------------------

namespace {

size_t EncodedSize(std::span<const uint8_t> source)
{
    size_t needed = 2;  // the last block's code byte and the delimiter
    size_t run = 0;
    for (const uint8_t byte : source) {
        ++needed;
        if (byte == 0) {
            run = 0;
        } else if (++run == 254) {
            ++needed;
            run = 0;
        }
    }
    return needed;
}

// The zeros of 64 input bytes as the bits of a word, byte k as bit k.
#if defined(__SSE2__)
uint64_t ZeroMask64(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
    }
    return mask;
}
#else
uint64_t ZeroMask64(const uint8_t* p)
{
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        mask |= static_cast<uint64_t>(p[k] == 0) << k;
    }
    return mask;
}
#endif

// Every input byte goes one place on, and each zero then becomes the code byte of the block after
// it; the code is the distance to the next block's code byte. So the frame is one copy of the
// input and a walk along its zeros that writes one code each: the work a zero costs, not a byte.
// A block reaching 254 data bytes ends without a zero (code 0xFF), and the input after it moves
// one place further on: at most one copy in 254 bytes, and only in frames with such runs.
class Encoder {
public:
    Encoder(const uint8_t* in, size_t n, uint8_t* out) : in_(in), n_(n), out_(out)
    {
        if (n > 0) {
            std::memcpy(out + 1, in, n);  // an empty source may have no address at all
        }
    }

    // Ends the open block at the zero at input place z (or the frame's end, z = n).
    void EndBlockAt(size_t z)
    {
        size_t end = z + shift_;
        while (end - code_ > 254) {
            out_[code_] = 0xFF;
            code_ += 255;
            const size_t from = code_ - shift_;  // the input place now under the new code byte
            ++shift_;
            ++end;
            std::memcpy(out_ + code_ + 1, in_ + from, n_ - from);
        }
        out_[code_] = static_cast<uint8_t>(end - code_);
        code_ = end;
    }

    size_t Finish()
    {
        EndBlockAt(n_);
        out_[n_ + shift_] = 0;
        return n_ + shift_ + 1;
    }

private:
    const uint8_t* in_;
    size_t n_;
    uint8_t* out_;
    size_t shift_ = 1;  // output place less input place
    size_t code_ = 0;   // output place of the open block's code byte
};

// The general encoding: the input once copied, then its zeros walked 64 bytes at a time.
size_t EncodeByZeros(const uint8_t* in, size_t n, uint8_t* out)
{
    Encoder encoder(in, n, out);
    const auto walk = [&encoder](size_t base, uint64_t zeros) {
        for (; zeros != 0; zeros &= zeros - 1) {
            encoder.EndBlockAt(base + static_cast<size_t>(__builtin_ctzll(zeros)));
        }
    };
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        walk(i, ZeroMask64(in + i));
    }
    if (i < n) {
        uint8_t tail[64];
        std::memset(tail, 0xFF, sizeof tail);  // padded with bytes that are not zero
        std::memcpy(tail, in + i, n - i);
        walk(i, ZeroMask64(tail));
    }
    return encoder.Finish();
}

#if defined(__SSE2__)
#define COBS_WIDE __attribute__((target("avx2,bmi,lzcnt")))

// The last code of a vector step at output place o (codes: its code lanes as bits), whose next
// code lane is next, an output place; next becomes the step's first code lane. Returns false
// when that code would exceed 254.
inline __attribute__((always_inline)) bool EndLanes(uint8_t* dst, size_t o, uint64_t codes, size_t& next)
{
    if (codes == 0) {
        return true;
    }
    const size_t last = static_cast<size_t>(63 - __builtin_clzll(codes));
    const size_t gap = next - o - last;
    dst[last] = static_cast<uint8_t>(gap);
    next = o + static_cast<size_t>(__builtin_ctzll(codes));
    return gap <= 254;
}

// One 32-lane step of the pass below, in the output's terms as the 64-lane pass has them: lane k
// stands for output place o + k, and b holds the input one place back (in[o + k - 1]), a the
// input from o. Each zero of b becomes the distance to the next zero of a at or after its lane,
// plus one: a's first zero from each lane on is found by doubling steps inside each 8-byte word
// (shifts, which need no shuffle unit), then taken over from the word after and from the high
// half. The last code's next zero lies past the step; EndLanes sets it. Returns the code lanes.
COBS_WIDE inline __attribute__((always_inline)) uint32_t EncodeStep(__m256i b, __m256i a, uint8_t* dst)
{
    // 255 less the lane, and 256 less the lane: a zero's first-zero mark, and the code's base.
    const __m256i mark = _mm256_setr_epi8(-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17,
                                          -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31, -32);
    const __m256i base = _mm256_setr_epi8(0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17,
                                          -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30, -31);
    // Byte 8 of each half over the half's low word, nothing over its high word.
    const __m256i spreadHighWord =
        _mm256_setr_epi8(8, 8, 8, 8, 8, 8, 8, 8, -128, -128, -128, -128, -128, -128, -128, -128, 8, 8, 8, 8, 8, 8, 8, 8,
                         -128, -128, -128, -128, -128, -128, -128, -128);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i isCode = _mm256_cmpeq_epi8(b, zero);
    // The largest mark at or after each lane is its first zero's (the marks fall as lanes rise).
    __m256i first = _mm256_and_si256(_mm256_cmpeq_epi8(a, zero), mark);
    first = _mm256_max_epu8(first, _mm256_srli_epi64(first, 8));
    first = _mm256_max_epu8(first, _mm256_srli_epi64(first, 16));
    first = _mm256_max_epu8(first, _mm256_srli_epi64(first, 32));
    first = _mm256_max_epu8(first, _mm256_shuffle_epi8(first, spreadHighWord));
    first = _mm256_max_epu8(first, _mm256_shuffle_epi8(_mm256_permute2x128_si256(first, first, 0x81), zero));
    // The code is (first zero + 1) less the lane, 256 less the lane less the mark; b is zero
    // exactly where a code goes.
    const __m256i code = _mm256_sub_epi8(base, first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(b, _mm256_and_si256(code, isCode)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(isCode));
}

// The encoding of a frame whose blocks are all shorter than 254 bytes (nearly every frame the
// station sends), 32 output places a step and from the end back, in the output's terms as the
// 64-lane pass below has them: each step is independent but for the place of the next code.
// Returns 0 when a block is too long; nothing is known then of what was written.
COBS_WIDE size_t EncodeShortBlocks(const uint8_t* in, size_t n, uint8_t* out)
{
    size_t next = n + 1;  // the next code's output place after the step (the delimiter's)
    bool fits = true;     // tested once at the end: a block too long is rare
    // The last places (1 to 32 of them) from a padded copy: from the input place before them
    // (or the zero before the input) to the input's end, then bytes that are not zero.
    size_t o = n & ~static_cast<size_t>(31);
    {
        alignas(32) uint8_t padded[64];
        uint8_t encoded[32];
        std::memset(padded, 0xFF, sizeof padded);
        if (o == 0) {
            padded[0] = 0;
            if (n > 0) {
                std::memcpy(padded + 1, in, n);  // an empty source may have no address at all
            }
        } else {
            std::memcpy(padded, in + o - 1, n - o + 1);
        }
        const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(padded));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded + 1));
        const uint32_t codes = EncodeStep(b, a, encoded);
        std::memcpy(out + o, encoded, n - o + 1);
        fits = EndLanes(out + o, o, codes, next);
    }
    while (o > 32) {
        o -= 32;
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + o - 1));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + o));
        fits &= EndLanes(out + o, o, EncodeStep(b, a, out + o), next);
    }
    if (o > 0) {
        // The first places: the input one lane on, after the zero before it.
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 15);
        fits &= EndLanes(out, 0, EncodeStep(b, a, out), next);
    }
    if (!fits) {
        return 0;
    }
    out[n + 1] = 0;
    return n + 2;
}

bool HasWideVectors()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                            __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & bit_LZCNT) != 0;
    return has;
}

#define COBS_WIDEST __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,lzcnt")))

bool HasWidestVectors()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                            HasWideVectors();
    return has;
}

// One 64-lane step of the pass below. Lane k stands for output place o + k, which holds input
// place o + k - 1: that byte when it is not zero, else a code, the distance to the next code
// lane. The code lanes of the step are packed down, moved one down (so each meets the next code
// lane), spread back over the code lanes, and less their own lane number give every code but
// the last, whose next code lane lies past the step: EndLanes sets that one after the store.
// Packing and spreading take a few instructions a step, whatever the number of zeros.
COBS_WIDEST inline __attribute__((always_inline)) __m512i EncodeLanes(__m512i v, uint64_t& codes)
{
    const __m512i lane =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i laneAfter = _mm512_add_epi8(lane, _mm512_set1_epi8(1));
    const __mmask64 all = _cvtu64_mask64(~uint64_t{0});
    const __mmask64 isCode = _mm512_testn_epi8_mask(v, v);
    codes = _cvtmask64_u64(isCode);
    // (The permutation is written with a full mask: without one, this compiler warns of the
    // undefined vector its header merges into.)
    const __m512i following = _mm512_maskz_permutexvar_epi8(all, laneAfter, _mm512_maskz_compress_epi8(isCode, lane));
    return _mm512_mask_sub_epi8(v, isCode, _mm512_maskz_expand_epi8(isCode, following), lane);
}

// One step of the pass below: the output places o.. that store selects.
COBS_WIDEST inline __attribute__((always_inline)) bool PlacesStep(uint8_t* out, __m512i v, size_t o, __mmask64 store,
                                                                  size_t& next)
{
    uint64_t codes = 0;
    _mm512_mask_storeu_epi8(out + o, store, EncodeLanes(v, codes));
    return EndLanes(out + o, o, codes, next);
}

// The same encoding as EncodeShortBlocks, 64 output places a step and from the end back, in the
// output's terms: output place 0 holds the first code (as if a zero stood before the input),
// each place after holds the input byte before it or, for a zero, its code. So a step reads the
// input one place back, and its codes depend on no other step but through next, the output
// place of the first code after the input's (n + 1, the delimiter's, for a plain frame). Writes
// places 0..n; returns false when a block is too long (nothing is known then of what was
// written).
COBS_WIDEST bool EncodePlaces(const uint8_t* in, size_t n, uint8_t* out, size_t next)
{
    const __m512i ones = _mm512_set1_epi8(-1);
    const __mmask64 all = _cvtu64_mask64(~uint64_t{0});
    const size_t places = n + 1;  // output places 0..n: the codes and data
    bool fits = true;             // tested once at the end: a block too long is rare
    size_t o = places & ~static_cast<size_t>(63);
    if (o < places) {
        // The last places, with lanes past the input that are not zero and never stored.
        const size_t count = places - o;
        const __mmask64 store = _cvtu64_mask64((uint64_t{1} << count) - 1);
        __m512i v;
        if (o == 0) {
            // Lane 0 is the zero before the input; the input fills the lanes after it.
            v = _mm512_mask_expandloadu_epi8(_mm512_maskz_mov_epi8(_cvtu64_mask64(~uint64_t{1}), ones),
                                             _cvtu64_mask64(((uint64_t{1} << count) - 1) & ~uint64_t{1}), in);
        } else {
            v = _mm512_mask_loadu_epi8(ones, store, in + o - 1);
        }
        fits = PlacesStep(out, v, o, store, next);
    }
    while (o > 64) {
        o -= 64;
        fits &= PlacesStep(out, _mm512_loadu_si512(in + o - 1), o, all, next);
    }
    if (o > 0) {
        fits &= PlacesStep(out, _mm512_maskz_expandloadu_epi8(_cvtu64_mask64(~uint64_t{1}), in), 0, all, next);
    }
    return fits;
}

COBS_WIDEST size_t EncodeShortBlocks64(const uint8_t* in, size_t n, uint8_t* out)
{
    if (!EncodePlaces(in, n, out, n + 1)) {
        return 0;
    }
    out[n + 1] = 0;
    return n + 2;
}

// The byte sum 64 bytes a step: the sum of absolute differences against zero adds eight bytes
// into each 64-bit lane.
COBS_WIDEST uint16_t SumBytes64(const uint8_t* p, size_t n)
{
    __m512i wide = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        wide = _mm512_add_epi64(wide, _mm512_sad_epu8(_mm512_loadu_si512(p + i), _mm512_setzero_si512()));
    }
    if (i < n) {
        const __m512i last = _mm512_maskz_loadu_epi8(_cvtu64_mask64((uint64_t{1} << (n - i)) - 1), p + i);
        wide = _mm512_add_epi64(wide, _mm512_sad_epu8(last, _mm512_setzero_si512()));
    }
    alignas(64) uint64_t lanes[8];
    _mm512_store_si512(lanes, wide);
    uint64_t sum = 0;
    for (const uint64_t lane : lanes) {
        sum += lane;
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// The serial frame, its payload encoded straight from the caller's bytes: the sum's two bytes
// take the places after the payload's, and the payload's pass starts from the first code among
// them. Returns 0 when a block is too long.
COBS_WIDEST size_t EncodeFrame64(uint8_t* out, const uint8_t* payload, size_t n)
{
    const uint16_t sum = SumBytes64(payload, n);
    const uint8_t trailer[2] = {static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum & 0xFF)};
    size_t next = n + 3;  // the delimiter's place
    for (size_t k = 2; k-- > 0;) {
        const size_t place = n + 1 + k;
        if (trailer[k] == 0) {
            out[place] = static_cast<uint8_t>(next - place);
            next = place;
        } else {
            out[place] = trailer[k];
        }
    }
    if (!EncodePlaces(payload, n, out, next)) {
        return 0;
    }
    out[n + 3] = 0;
    return n + 4;
}
#endif

CobsVectors g_vectorLimit = CobsVectors::Widest;

}  // namespace

void Cobs_LimitVectorsForTest(CobsVectors widest) { g_vectorLimit = widest; }

size_t Cobs_Encode(std::span<uint8_t> destination, std::span<const uint8_t> source)
{
    // The exact size is counted only when the destination might be short, so nothing is
    // written when the encoding would not fit.
    if (destination.size() < Cobs_MaxEncodedSize(source.size()) && destination.size() < EncodedSize(source)) {
        return 0;
    }
#if defined(__SSE2__)
    if (g_vectorLimit == CobsVectors::Widest && HasWidestVectors()) {
        const size_t written = EncodeShortBlocks64(source.data(), source.size(), destination.data());
        if (written != 0) {
            return written;
        }
    } else if (g_vectorLimit != CobsVectors::None && HasWideVectors()) {
        const size_t written = EncodeShortBlocks(source.data(), source.size(), destination.data());
        if (written != 0) {
            return written;
        }
    }
#endif
    return EncodeByZeros(source.data(), source.size(), destination.data());
}

namespace {

// Block by block, for a destination shorter than the source less its first code byte: only
// frames with blocks of 254 (which have no zero after them) can still fit there.
int DecodeBlocks(uint8_t* dst, size_t room, const uint8_t* src, size_t n)
{
    size_t in = 0;
    size_t out = 0;
    // A block's zero is written only when another block follows, so the last block's zero,
    // which marks the end rather than data, is never written at all.
    bool zeroPending = false;
    while (in < n) {
        unsigned code = src[in++];
        if (code == 0) {
            code = 1;
        }
        if (zeroPending) {
            if (out == room) {
                return -1;
            }
            dst[out++] = 0;
        }
        size_t copy = code - 1;
        if (copy > n - in) {
            copy = n - in;
        }
        if (copy > room - out) {
            return -1;
        }
        if (copy > 0) {
            std::memcpy(dst + out, src + in, copy);
        }
        in += copy;
        out += copy;
        zeroPending = code < 0xFF;
    }
    return static_cast<int>(out);
}

}  // namespace

int Cobs_Decode(std::span<uint8_t> destination, std::span<const uint8_t> source)
{
    const uint8_t* src = source.data();
    uint8_t* dst = destination.data();
    const size_t n = source.size();
    if (n == 0) {
        return 0;
    }
    if (destination.size() < n - 1) {
        return DecodeBlocks(dst, destination.size(), src, n);
    }
    // Every code byte but the first becomes the zero in front of its block's data, in the place
    // it already holds one byte on. So the frame is one copy of everything after the first code
    // byte, and then a walk along the codes that writes the zeros: per block one load, one add
    // and one store, whatever the block's length; the only branches the contents decide are the
    // frame's end and the rare codes 0 and 0xFF. A block of 254 (code 0xFF) has no zero after
    // it, so the rest of the frame moves one nearer and is copied again: at most one copy in 255
    // bytes.
    if (n > 1) {
        std::memcpy(dst, src + 1, n - 1);  // an empty destination may have no address at all
    }
    size_t shift = 1;  // source place less destination place of the data being walked
    size_t at = 0;     // the code byte of the block being walked
    for (;;) {
        size_t code = src[at];
        if (code - 1 >= 0xFE) [[unlikely]] {
            if (code == 0) {
                code = 1;  // a block without data, as 0x01
            } else {
                const size_t next = at + 0xFF;
                if (next >= n) {
                    break;
                }
                ++shift;
                std::memcpy(dst + next + 1 - shift, src + next + 1, n - next - 1);
                at = next;
                continue;
            }
        }
        const size_t next = at + code;
        if (next >= n) {
            break;  // the last block: the zero after it ends the frame and is not data
        }
        dst[next - shift] = 0;
        at = next;
    }
    return static_cast<int>(n - shift);
}

uint16_t SerialFrame_Sum(std::span<const uint8_t> payload)
{
    uint32_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the sum of absolute differences against zero adds eight bytes into
    // each 64-bit half, which no payload of a frame can overflow.
    __m128i wide = _mm_setzero_si128();
    for (; i + 16 <= payload.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(payload.data() + i));
        wide = _mm_add_epi64(wide, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    sum = static_cast<uint32_t>(_mm_cvtsi128_si32(wide)) +
          static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(wide, wide)));
#endif
    for (; i < payload.size(); ++i) {
        sum += payload[i];
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

size_t SerialFrame_Encode(std::span<uint8_t> destination, std::span<const uint8_t> payload)
{
    if (payload.size() > SERIAL_MAX_PAYLOAD) {
        return 0;
    }
#if defined(__SSE2__)
    if (g_vectorLimit == CobsVectors::Widest && HasWidestVectors() &&
        destination.size() >= Cobs_MaxEncodedSize(payload.size() + 2)) {
        const size_t written = EncodeFrame64(destination.data(), payload.data(), payload.size());
        if (written != 0) {
            return written;
        }
    }
#endif
    // The sum is appended in a buffer of our own so the caller's payload stays untouched.
    std::array<uint8_t, SERIAL_MAX_PAYLOAD + SERIAL_SUM_SIZE> framed;
    if (!payload.empty()) {
        std::memcpy(framed.data(), payload.data(), payload.size());  // an empty payload may have no address
    }
    const uint16_t sum = SerialFrame_Sum(payload);
    framed[payload.size()] = static_cast<uint8_t>(sum >> 8);
    framed[payload.size() + 1] = static_cast<uint8_t>(sum & 0xFF);
    return Cobs_Encode(destination, std::span<const uint8_t>(framed.data(), payload.size() + SERIAL_SUM_SIZE));
}

std::span<const uint8_t> SerialFrame_CheckDecoded(std::span<const uint8_t> decoded)
{
    if (decoded.size() < SERIAL_SUM_SIZE + 1 || decoded.size() > SERIAL_MAX_PAYLOAD + SERIAL_SUM_SIZE) {
        return {};
    }
    const size_t length = decoded.size() - SERIAL_SUM_SIZE;
    const auto payload = decoded.first(length);
    const uint16_t sent = static_cast<uint16_t>((decoded[length] << 8) | decoded[length + 1]);
    if (SerialFrame_Sum(payload) != sent) {
        return {};
    }
    return payload;
}

// ---- Identity payloads ----------------------------------------------------------------------

int SerialIdentity_EncodeInfo(std::span<uint8_t> destination, uint32_t serial, const char* name, uint32_t productId)
{
    if (destination.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    char shortName[SERIAL_NAME_SIZE] = {};
    if (name != nullptr) {
        std::strncpy(shortName, name, SERIAL_NAME_SIZE - 1);
    }
    destination[0] = SERIAL_NODE_INFO;
    SrlzCursor cursor{static_cast<int>(destination.size() - 1), destination.data() + 1};
    int rc = Srlz_PutUInt(&cursor, serial);
    if (rc >= 0) {
        rc = Srlz_PutString(&cursor, shortName);
    }
    if (rc >= 0) {
        rc = Srlz_PutUInt(&cursor, productId);
    }
    if (rc < 0) {
        return rc;
    }
    return static_cast<int>(cursor.pos - destination.data());
}

bool SerialIdentity_ParseInfo(std::span<const uint8_t> payload, SerialPeerInfo* out)
{
    if (payload.empty() || payload[0] != SERIAL_NODE_INFO || payload.size() > SERIAL_MAX_PAYLOAD) {
        return false;
    }
    // The serialiser's cursor is not const; it reads a copy.
    std::array<uint8_t, SERIAL_MAX_PAYLOAD> bytes;
    std::memcpy(bytes.data(), payload.data() + 1, payload.size() - 1);
    SrlzCursor cursor{static_cast<int>(payload.size() - 1), bytes.data()};
    int32_t serial = 0;
    SerialPeerInfo info;
    uint32_t productId = 0;
    if (Srlz_GetNonNegInt(&cursor, &serial) < 0 || Srlz_GetString(&cursor, info.name) < 0 ||
        Srlz_GetUInt(&cursor, &productId) < 0) {
        return false;
    }
    info.serial = static_cast<uint32_t>(serial);
    info.productId = productId;
    info.name[SERIAL_NAME_SIZE - 1] = 0;
    *out = info;
    return true;
}

// ---- Receiver -------------------------------------------------------------------------------

namespace {

int NextIndex(int index) { return (index + 1) % SERIAL_RING_ENTRIES; }

void StoreFrame(SerialReceiver* receiver, std::span<const uint8_t> payload)
{
    // An unread entry under the write index with free room after it (the reader stopped on
    // it) is skipped, so a frame is replaced only when all eight are unread, and then it is
    // the newest.
    int& w = receiver->writeIndex;
    if (receiver->ring[w].length != 0 && NextIndex(w) != receiver->readIndex) {
        w = NextIndex(w);
    }
    SerialRxEntry& entry = receiver->ring[w];
    std::memcpy(entry.frame, payload.data(), payload.size());
    entry.length = static_cast<uint32_t>(payload.size());
    if (NextIndex(w) != receiver->readIndex) {
        w = NextIndex(w);
    }
}

void EndFrame(SerialReceiver* receiver, SerialControlHandler control, void* context)
{
    const bool overflowed = receiver->overflowed;
    const size_t collected = receiver->collected;
    receiver->collected = 0;
    receiver->overflowed = false;
    if (overflowed) {
        return;
    }
    // The decoded frame is never longer than what was collected, and the scratch buffer is as
    // large as the collector, so this decode cannot fail for room.
    const int decoded = Cobs_Decode(receiver->scratch, std::span<const uint8_t>(receiver->collector, collected));
    if (decoded < 0) {
        return;
    }
    const auto payload =
        SerialFrame_CheckDecoded(std::span<const uint8_t>(receiver->scratch, static_cast<size_t>(decoded)));
    if (payload.empty()) {
        return;
    }
    if (payload[0] == SERIAL_NODE_REQUEST || payload[0] == SERIAL_NODE_INFO) {
        if (control != nullptr) {
            control(context, payload);
        }
        return;
    }
    StoreFrame(receiver, payload);
}

}  // namespace

void SerialReceiver_Reset(SerialReceiver* receiver)
{
    receiver->collected = 0;
    receiver->overflowed = false;
    for (SerialRxEntry& entry : receiver->ring) {
        entry.length = 0;
    }
    receiver->writeIndex = 0;
    receiver->readIndex = 0;
}

void SerialReceiver_Feed(SerialReceiver* receiver, std::span<const uint8_t> bytes, SerialControlHandler control,
                         void* context)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t* start = bytes.data() + at;
        const void* zero = std::memchr(start, 0, bytes.size() - at);
        const size_t run =
            zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : bytes.size() - at;
        // Bytes beyond the collector's room are dropped; the frame is then dropped whole.
        const size_t room = SERIAL_COLLECTOR_SIZE - receiver->collected;
        const size_t take = run < room ? run : room;
        std::memcpy(receiver->collector + receiver->collected, start, take);
        receiver->collected += take;
        if (take < run) {
            receiver->overflowed = true;
        }
        at += run;
        if (zero == nullptr) {
            break;
        }
        ++at;
        if (receiver->collected > 0 || receiver->overflowed) {
            EndFrame(receiver, control, context);
        }
    }
}

int SerialReceiver_Read(SerialReceiver* receiver, std::span<uint8_t> buffer)
{
    SerialRxEntry& entry = receiver->ring[receiver->readIndex];
    if (entry.length == 0) {
        return 0;
    }
    const size_t length = entry.length < buffer.size() ? entry.length : buffer.size();
    std::memcpy(buffer.data(), entry.frame, length);
    entry.length = 0;
    if (receiver->readIndex != receiver->writeIndex) {
        receiver->readIndex = NextIndex(receiver->readIndex);
    }
    return static_cast<int>(length);
}

int SerialReceiver_Pending(const SerialReceiver* receiver)
{
    int pending = 0;
    for (const SerialRxEntry& entry : receiver->ring) {
        pending += entry.length != 0 ? 1 : 0;
    }
    return pending;
}

size_t SerialReceiver_Poll(SerialReceiver* receiver, plat::SerialPort* port, SerialControlHandler control,
                           void* context)
{
    std::array<uint8_t, SERIAL_READ_CHUNK> chunk;
    size_t total = 0;
    for (;;) {
        const ssize_t n = port->Read(chunk);
        if (n < 0) {
            VQ_TRACE_LOCATION("enVQM_ccError", -1);
            Trace_Printf("Could not read from port\r\n");
            break;
        }
        SerialReceiver_Feed(receiver, std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)), control, context);
        total += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < chunk.size()) {
            break;
        }
    }
    return total;
}

int SerialFrame_Send(plat::SerialPort* port, std::span<uint8_t> sendBuffer, std::span<const uint8_t> payload)
{
    const size_t encoded = SerialFrame_Encode(sendBuffer, payload);
    if (encoded == 0 || port == nullptr || !port->IsOpen()) {
        return 0;
    }
    const ssize_t written = port->Write(std::span<const uint8_t>(sendBuffer.data(), encoded));
    if (written < 0) {
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not write to port\r\n");
        return 0;
    }
    if (static_cast<size_t>(written) != encoded) {
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Not all data written to port\r\n");
        return 0;
    }
    return static_cast<int>(payload.size());
}

// ---- Port and peer --------------------------------------------------------------------------

int SerialLink_OpenPort(plat::SerialPort* port, int comNumber, bool trace, int* outcome, bool sayMissing)
{
    char name[16];
    std::snprintf(name, sizeof name, "COM%i", comNumber);
    if (trace) {
        Trace_Printf("Serial: [%s]\r\n", name);
    }
    const plat::SerialOpenResult result = port->Open(comNumber);
    if (outcome != nullptr) {
        *outcome = result.error;
    }
    switch (result.stage) {
    case plat::SerialOpenStage::Opened: return 0;
    case plat::SerialOpenStage::Open: {
        const bool missing =
            result.error == -ENOENT || result.error == -ENODEV || result.error == -ENXIO || result.error == 0;
        if (missing && !sayMissing) {
            break;
        }
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        // A port that is there but cannot be opened (no permission, busy) says why: "did not
        // exist" would send the user looking for the wrong cause.
        if (missing) {
            Trace_Printf("%s did not exist\r\n", name);
        } else {
            Trace_Printf("%s could not be opened [%s]\r\n", name, std::strerror(-result.error));
        }
        break;
    }
    case plat::SerialOpenStage::GetState:
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not get state %s\r\n", name);
        break;
    case plat::SerialOpenStage::SetState:
        VQ_TRACE_LOCATION("enVQM_ccError", -1);
        Trace_Printf("Could not set state %s", name);
        break;
    }
    return -1;
}

void SerialNodeQuery_Start(SerialNodeQuery* query)
{
    query->tries = 0;
    query->peer.serial = 0;
}

bool SerialNodeQuery_Store(SerialNodeQuery* query, std::span<const uint8_t> payload)
{
    return SerialIdentity_ParseInfo(payload, &query->peer);
}

int SerialNodeQuery_Poll(SerialNodeQuery* query)
{
    if (query->tries < SERIAL_NODE_QUERY_TRIES) {
        ++query->tries;
    }
    if (query->peer.serial != 0) {
        return 1;
    }
    return query->tries >= SERIAL_NODE_QUERY_TRIES ? 0 : -1;
}
