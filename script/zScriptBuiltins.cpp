// The functions the interpreter answers itself: values and arrays, text,
// mathematics, conversions, rounding, random numbers and debugging aids.
// Text positions count from 0, array positions from 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/zCore.h"
#include "core/zMath.h"
#include "core/zRuntime.h"
#include "script/zScriptRun.h"

namespace zun {

// The built-in names in the order of EngineBuiltin's ids: position k names case k, so "iif" is id
// 0 and "dumpenv" id 55. A name added or moved here must have its case moved with it.
const char* const kEngineNames[56] = {
    "iif",     "count",   "push",     "pop",     "indexName", "asc",    "chr",     "ucase",  "lcase",
    "strrev",  "trim",    "repeat",   "strlen",  "substr",    "replace", "trans",  "strpos", "stripos",
    "strrpos", "strripos", "sin",     "cos",     "tan",       "atan",   "asin",    "acos",   "pow",
    "sqr",     "abs",     "sig",      "log",     "exp",       "fac",    "dechex",  "hexdec", "cbool",
    "cbyte",   "cint",    "cfloat",   "cstr",    "cvar",      "clip",   "round",   "cround", "fix",
    "floor",   "ceil",    "srand",    "rnd",     "rand",      "lastrnd", "lastrand", "deb",  "din",
    "dump",    "dumpenv"};

namespace run {

// ---- the two-way search ------------------------------------------------------------

namespace {

// The needle's bytes, read from the front or from the back.
struct Bytes {
    const uint8_t* p;
    int64_t n;
    bool back;
    // With back set, index 0 reads the needle's last byte, so one search routine serves both
    // directions.
    uint8_t operator()(int64_t i) const { return back ? p[n - 1 - i] : p[i]; }
};

// The start of the needle's maximal suffix (less one) in one order of the
// bytes or the other, and its period.
int64_t MaxSuffix(const Bytes& x, int64_t m, int64_t& p, bool tilde) {
    // ms is the candidate suffix's start less one, j the start of the suffix compared with it, k
    // the offset being compared and p the candidate's period. For "aba" in the plain order, 'b' at
    // 1 is greater than 'a' at 0, so ms becomes 0. Then 'a' against 'b' extends the candidate with
    // p = 2, giving ms = 0: the suffix "ba" from position 1, of period 2.
    int64_t ms = -1, j = 0, k = 1;
    p = 1;
    while (j + k < m) {
        const uint8_t a = x(j + k), b = x(ms + k);
        // tilde flips which byte counts as the greater, giving the maximal suffix for the reversed
        // byte order; the constructor takes both and keeps the later one.
        if (tilde ? a > b : a < b) {
            j += k;
            k = 1;
            p = j - ms;
        } else if (a == b) {
            // Equal bytes: once a whole period has matched, j moves on by that period; until then
            // the comparison goes one byte further.
            if (k != p) {
                ++k;
            } else {
                j += p;
                k = 1;
            }
        } else {
            // The compared byte is the greater: the suffix right after j becomes the candidate,
            // and the comparison restarts from it with period 1.
            ms = j;
            j = ms + 1;
            k = p = 1;
        }
    }
    return ms;
}

// Each byte as UCase makes it: the folding search reads the text through this.
const std::array<uint8_t, 256> kUpper = [] {
    // UCase is applied to all 256 bytes at once, so the table folds exactly as the UCase that
    // scripts get does; kOther reads this table, so it must stay defined above it.
    std::string all(256, '\0');
    for (int c = 0; c < 256; ++c) all[size_t(c)] = char(c);
    const std::string up = UCase(all);
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(up[size_t(c)]);
    return t;
}();

// The byte other than b that UCase turns into b, or b: folding, the scan
// looks for either.
const std::array<uint8_t, 256> kOther = [] {
    std::array<uint8_t, 256> t{};
    // Starts as the identity; each byte c that UCase changes is written at its upper form's entry.
    // Where several bytes fold to one, the highest of them is kept, since it is written last.
    for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
    for (int c = 0; c < 256; ++c) {
        if (kUpper[size_t(c)] != c) t[kUpper[size_t(c)]] = uint8_t(c);
    }
    return t;
}();

// How often a byte comes in ordinary text, roughly, per ten thousand letters:
// the scan looks for the needle's rarest two, which seldom stand together.
const std::array<uint16_t, 256> kCommonness = [] {
    std::array<uint16_t, 256> f{};
    // Bytes outside printable ASCII stay 0, the rarest, so a needle holding such a byte is scanned
    // for by it.
    for (int c = ' '; c < 0x7f; ++c) f[size_t(c)] = 20;
    for (int c = '0'; c <= '9'; ++c) f[size_t(c)] = 50;
    const char* const letters = "etaoinshrdlcumwfgypbvkjxqz";
    const uint16_t share[26] = {1270, 910, 820, 750, 700, 670, 630, 610, 600, 430, 400, 280, 280,
                                240,  240, 220, 200, 200, 190, 150, 98,  77,  15,  15,  10,  7};
    for (size_t k = 0; k < 26; ++k) {
        f[uint8_t(letters[k])] = share[k];
        // Capitals get a tenth of their lower-case share: 'e' 1270 and 'E' 127, while 'Z' comes to
        // 0 by integer division of 7.
        f[uint8_t(letters[k] - 32)] = share[k] / 10;
    }
    f[' '] = 1800;
    f['\n'] = f[','] = f['.'] = 100;
    return f;
}();

// Two of the needle's bytes at their places from its front: at1 holds a1 or
// b1, at2 holds a2 or b2 (the same byte twice unless folding).
struct Pair {
    int64_t at1, at2;
    uint8_t a1, b1, a2, b2;
};

template <bool Fold>
bool Stands(const uint8_t* h, int64_t s, const Pair& q) {
    // Reads the two bytes at start s; without Fold the b bytes are never looked at.
    const uint8_t c = h[s + q.at1], d = h[s + q.at2];
    return (c == q.a1 || (Fold && c == q.b1)) && (d == q.a2 || (Fold && d == q.b2));
}

// The first start in [s, last] where the pair stands, or -1.
template <bool Fold>
int64_t PlainAfter(const uint8_t* h, int64_t s, int64_t last, const Pair& q) {
    if constexpr (!Fold) {
        while (s <= last) {
            // memchr finds the next a1 byte among the starts s..last at once (the length counts
            // starts, not bytes). The found pointer is turned back into a start, and only then is
            // the second byte checked.
            const void* f = std::memchr(h + s + q.at1, q.a1, size_t(last - s + 1));
            if (!f) return -1;
            s = static_cast<const uint8_t*>(f) - h - q.at1;
            if (h[s + q.at2] == q.a2) return s;
            ++s;
        }
        return -1;
    }
    // Folding gives two bytes for each place, which memchr can't look for together, so every start
    // is tried in turn.
    for (; s <= last; ++s) {
        if (Stands<Fold>(h, s, q)) return s;
    }
    return -1;
}

// The last start in [0, s] where the pair stands, or -1.
template <bool Fold>
int64_t PlainBefore(const uint8_t* h, int64_t s, const Pair& q) {
    if constexpr (!Fold) {
        while (s >= 0) {
            // memrchr, a GNU extension, looks through the at1 bytes of starts 0..s from the back,
            // mirroring PlainAfter.
            const void* f = memrchr(h + q.at1, q.a1, size_t(s + 1));
            if (!f) return -1;
            s = static_cast<const uint8_t*>(f) - h - q.at1;
            if (h[s + q.at2] == q.a2) return s;
            --s;
        }
        return -1;
    }
    for (; s >= 0; --s) {
        if (Stands<Fold>(h, s, q)) return s;
    }
    return -1;
}

#if defined(__x86_64__)
// Where the pair stands among the 32 starts from p, as bits.
template <bool Fold>
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t Wide(const uint8_t* p, const Pair& q) {
    // Bit k of the result stands for start p + k. Callers keep p + 31 at or below the last start,
    // and at1 and at2 lie below the needle's length, so both 32-byte loads end at or before the
    // text's last byte.
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.at1));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.at2));
    __m256i e = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(char(q.a1)));
    __m256i f = _mm256_cmpeq_epi8(d, _mm256_set1_epi8(char(q.a2)));
    if constexpr (Fold) {
        e = _mm256_or_si256(e, _mm256_cmpeq_epi8(c, _mm256_set1_epi8(char(q.b1))));
        f = _mm256_or_si256(f, _mm256_cmpeq_epi8(d, _mm256_set1_epi8(char(q.b2))));
    }
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(e, f)));
}

template <bool Fold>
[[gnu::target("avx2")]] int64_t WideAfter(const uint8_t* h, int64_t s, int64_t last, const Pair& q) {
    // Whole blocks of 32 starts are taken while they fit before last; the lowest set bit is the
    // first start. Fewer than 32 remaining starts go to PlainAfter.
    for (; s + 31 <= last; s += 32) {
        const uint32_t found = Wide<Fold>(h + s, q);
        if (found) return s + __builtin_ctz(found);
    }
    return PlainAfter<Fold>(h, s, last, q);
}

template <bool Fold>
[[gnu::target("avx2")]] int64_t WideBefore(const uint8_t* h, int64_t s, const Pair& q) {
    // Blocks of starts s - 31..s are taken from the back. The highest set bit is 31 - clz, which
    // puts the start at s - 31 + 31 - clz = s - clz. Fewer than 32 remaining go to PlainBefore.
    for (; s >= 31; s -= 32) {
        const uint32_t found = Wide<Fold>(h + s - 31, q);
        if (found) return s - __builtin_clz(found);
    }
    return PlainBefore<Fold>(h, s, q);
}
#endif

}  // namespace

#if defined(__x86_64__)
bool TextSearch::sWideScan = [] {
    // Decided once, when statics are set up, by asking the processor for AVX2; without it, and on
    // other processors, the plain scans are used.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
bool TextSearch::sWideScan = false;
#endif

TextSearch::TextSearch(std::string_view iNeedle, bool iBackward, bool iFold)
    : needle_(iNeedle), backward_(iBackward), fold_(iFold) {
    if (fold_) {
        // The needle is kept folded so that only the text side needs folding during the search;
        // needle_ then views folded_, the object's own copy.
        folded_.assign(iNeedle);
        for (char& c : folded_) c = char(kUpper[uint8_t(c)]);
        needle_ = folded_;
    }
    const int64_t m = int64_t(needle_.size());
    if (m == 0) return;
    const Bytes x{reinterpret_cast<const uint8_t*>(needle_.data()), m, backward_};

    const auto lower = [&](uint8_t b) { return fold_ ? kOther[b] : b; };
    const auto rarity = [&](int64_t k) {
        const uint8_t b = uint8_t(needle_[size_t(k)]);
        // With folding, a byte counts as common as both bytes it may stand for together.
        return fold_ ? kCommonness[b] + kCommonness[lower(b)] : kCommonness[b];
    };
    for (int64_t k = 1; k < m; ++k) {
        // at1_ ends at the rarest byte's position; the strict comparison keeps the earliest
        // position among equals.
        if (rarity(k) < rarity(at1_)) at1_ = k;
    }
    at2_ = -1;
    for (int64_t k = 0; k < m; ++k) {
        // at2_ is the rarest position holding a different byte, so the pair makes two distinct
        // tests on each place.
        if (needle_[size_t(k)] != needle_[size_t(at1_)] && (at2_ < 0 || rarity(k) < rarity(at2_))) at2_ = k;
    }
    // A needle of one byte throughout: the scan looks for it at both ends.
    if (at2_ < 0) at2_ = at1_ == m - 1 ? 0 : m - 1;
    // The pair's positions and bytes are in the needle's own order even for a backward search: the
    // scans read the text as stored, and FindIn turns what they find round.
    byte1_[0] = uint8_t(needle_[size_t(at1_)]);
    byte2_[0] = uint8_t(needle_[size_t(at2_)]);
    byte1_[1] = lower(byte1_[0]);
    byte2_[1] = lower(byte2_[0]);

    if (m < 2) return;
    int64_t p = 1, q = 1;
    // The critical factorization: of the two maximal suffixes, one per byte order, the one
    // starting later gives ell_ (the left half's last position) and its period.
    const int64_t i = MaxSuffix(x, m, p, false);
    const int64_t j = MaxSuffix(x, m, q, true);
    // For "aba" the plain order gives ms 0 with period 2 and the reversed order gives -1, so ell_
    // is 0 and period_ 2; byte 0 equals byte 2, so the needle counts as periodic.
    ell_ = i > j ? i : j;
    period_ = i > j ? p : q;
    // The right half's period is at most its length, so the comparison stays
    // inside the needle.
    periodic_ = true;
    // The left half is compared with the bytes one period later; when it recurs there, the search
    // may remember matched bytes across shifts by period_.
    for (int64_t k = 0; k <= ell_; ++k) {
        if (x(k) != x(k + period_)) {
            periodic_ = false;
            break;
        }
    }
    // Otherwise a left-half mismatch shifts by one more than the longer half: "abcd" has ell_ 2,
    // fails the check at once, and shifts by max(3, 1) + 1 = 4, the whole needle.
    if (!periodic_) period_ = std::max(ell_ + 1, m - ell_ - 1) + 1;
}

size_t TextSearch::Find(std::string_view iHay, size_t iFrom) const {
    // One of four instances is chosen here, so the loops inside carry no run-time test of
    // direction or folding.
    if (backward_) return fold_ ? FindIn<true, true>(iHay, iFrom) : FindIn<true, false>(iHay, iFrom);
    return fold_ ? FindIn<false, true>(iHay, iFrom) : FindIn<false, false>(iHay, iFrom);
}

template <bool Back, bool Fold>
size_t TextSearch::FindIn(std::string_view iHay, size_t iFrom) const {
    const int64_t n = int64_t(iHay.size()), m = int64_t(needle_.size());
    // For a backward search iFrom counts the bytes skipped at the text's end. A needle longer than
    // what remains finds nothing.
    if (int64_t(iFrom) > n || m > n - int64_t(iFrom)) return std::string_view::npos;
    // The search runs on the text and the needle both read from their back
    // when it goes backward; places are turned round at the end.
    const auto place = [&](int64_t at) { return size_t(Back ? n - at - m : at); };
    // An empty needle is found at iFrom itself; backward that is n - iFrom.
    if (m == 0) return place(int64_t(iFrom));
    const uint8_t* const h = reinterpret_cast<const uint8_t*>(iHay.data());
    const uint8_t* const nd = reinterpret_cast<const uint8_t*>(needle_.data());
    // One plain byte goes straight to memchr or memrchr. memrchr over the first n - iFrom bytes
    // skips iFrom bytes at the end, and both give a place in the text as stored, so nothing is
    // turned round.
    if (m == 1 && !Fold) {
        const size_t rest = size_t(n) - iFrom;
        const void* q = Back ? memrchr(h, nd[0], rest) : std::memchr(h + iFrom, nd[0], rest);
        return q ? size_t(static_cast<const uint8_t*>(q) - h) : std::string_view::npos;
    }
    const auto x = [&](int64_t i) { return Back ? nd[m - 1 - i] : nd[i]; };
    // Only the text is folded here, byte by byte, because the needle was folded once in the
    // constructor.
    const auto y = [&](int64_t i) {
        const uint8_t c = Back ? h[n - 1 - i] : h[i];
        return Fold ? kUpper[c] : c;
    };
    // The final start at which the needle still fits.
    const int64_t last = n - m;
    const Pair pair{at1_, at2_, byte1_[0], byte1_[1], byte2_[0], byte2_[1]};
    // The first place at or after j where the pair stands, past the last when
    // none does. No place passed can hold the needle, and the two-way search
    // may start afresh anywhere it has nothing in memory. Where the pair
    // stands nearly everywhere (as in "aaa...a") the scans cost more than they
    // pass over, and the comparisons go on alone.
    bool scan = true;
    int64_t scans = 0, passed = 0;
    const auto next = [&](int64_t j) {
        int64_t s;
#if defined(__x86_64__)
        if (sWideScan) {
            // Backward, the scan runs on the stored text from start last - j downwards, and its
            // result s becomes last - s in reversed places.
            s = Back ? WideBefore<Fold>(h, last - j, pair) : WideAfter<Fold>(h, j, last, pair);
        } else
#endif
        {
            s = Back ? PlainBefore<Fold>(h, last - j, pair) : PlainAfter<Fold>(h, j, last, pair);
        }
        const int64_t k = s < 0 ? last + 1 : Back ? last - s : s;
        passed += k - j;
        // After 32 scans that passed fewer than 8 places each on average (under 256 in all),
        // scanning stops for the rest of this search.
        if (++scans >= 32 && passed < 8 * scans) scan = false;
        return k;
    };
    int64_t j = int64_t(iFrom);
    if (periodic_) {
        // What of the needle's left matched at the last shift by its period
        // is known to match again.
        int64_t memory = -1;
        while (j <= last) {
            // j jumps only through this assignment, and only when nothing is remembered.
            if (memory < 0 && scan && (j = next(j)) > last) break;
            // The right half is compared from past whatever is already known to match.
            int64_t i = std::max(ell_, memory) + 1;
            while (i < m && x(i) == y(i + j)) ++i;
            if (i >= m) {
                // The right half matched: the left half is checked downwards, but only as far as
                // the remembered part.
                i = ell_;
                while (i > memory && x(i) == y(i + j)) --i;
                if (i <= memory) return place(j);
                j += period_;
                // After a shift by the period, the needle's first m - period_ bytes are known to
                // match, so memory marks position m - period_ - 1.
                memory = m - period_ - 1;
            } else {
                // A mismatch at i in the right half shifts the needle by i - ell_ and forgets what
                // matched.
                j += i - ell_;
                memory = -1;
            }
        }
    } else {
        while (j <= last) {
            if (scan && (j = next(j)) > last) break;
            // The same without memory; a left-half mismatch shifts by period_, which here is one
            // more than the longer half.
            int64_t i = ell_ + 1;
            while (i < m && x(i) == y(i + j)) ++i;
            if (i >= m) {
                i = ell_;
                while (i >= 0 && x(i) == y(i + j)) --i;
                if (i < 0) return place(j);
                j += period_;
            } else {
                j += i - ell_;
            }
        }
    }
    return std::string_view::npos;
}

namespace {

void CheckText(size_t n) {
    // A length exactly at zScript.MaxTextLength still passes; one byte more raises error 14.
    if (n > zScript.MaxTextLength) Raise(14, "Out of string space");
}

double Num(const zScriptArgs& a, int32_t i) { return Arg(a, i).Data.ToDouble(); }
int32_t Whole(const zScriptArgs& a, int32_t i) { return Arg(a, i).Data.ToLong(); }
// A text argument is read whole: its copy is charged to the call.
std::string Text(const zScriptArgs& a, int32_t i) {
    std::string t = Arg(a, i).Data.ToText();
    ChargeTextBytes(t.size());
    return t;
}
// A text argument the built-in only reads: one held as text is read where it
// is, charged as Text's copy of it is.
std::string_view TextIn(const zScriptArgs& a, int32_t i, std::string& keep) {
    // The returned view points either into the argument or into keep, so keep must outlive every
    // use of the view.
    const HostValue& d = Arg(a, i).Data;
    std::string_view t;
    if (d.Kind() == HK::String) {
        t = d.AsString();
    } else {
        keep = d.ToText();
        t = keep;
    }
    ChargeTextBytes(t.size());
    return t;
}
// The length of an argument's text, without a copy of a text held as one.
int32_t TextLength(const zScriptArgs& a, int32_t i) {
    // Unlike Text and TextIn, this charges nothing to the call.
    const HostValue& d = Arg(a, i).Data;
    if (d.Kind() == HK::String) return static_cast<int32_t>(d.AsString().size());
    return static_cast<int32_t>(d.ToText().size());
}

ValueRef Empty() { return zScriptValue::New(); }
ValueRef Long(int32_t v) {
    ValueRef r = zScriptValue::New();
    r->SetLong(v);
    return r;
}
ValueRef Float(double v) {
    ValueRef r = zScriptValue::New();
    // The double result is narrowed to single precision by ToSingle before it is stored.
    r->SetSingle(ToSingle(v));
    return r;
}
ValueRef Str(std::string s) {
    // Text results built through Str pass CheckText, so none of those can exceed the text limit.
    CheckText(s.size());
    ValueRef r = zScriptValue::New();
    r->SetString(std::move(s));
    return r;
}
ValueRef Bool(bool b) {
    ValueRef r = zScriptValue::New();
    r->SetBool(b);
    return r;
}

// The array a row works on: the first argument's content must be one.
zScriptArray* ArrayArg(const zScriptArgs& a, int32_t i) {
    zScriptValue& v = Arg(a, i);
    // Content that isn't an array is a type mismatch; an array reference that is empty is "object
    // not set".
    if (v.Data.Kind() != HK::Array) Raise(errTypeMismatch);
    zScriptArray* arr = v.Data.AsArray();
    if (!arr) Raise(errObjectNotSet);
    return arr;
}

std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with) {
    // An empty needle would match at every place without advancing, so the text comes back
    // unchanged.
    if (what.empty()) return std::string(s);
    const TextSearch search(what);
    std::string out;
    size_t pos = 0;
    for (;;) {
        // Searching resumes past each match, so matches never overlap: "aaa" with "aa" replaced by
        // "b" gives "ba".
        size_t q = search.Find(s, pos);
        if (q == std::string::npos) break;
        out.append(s, pos, q - pos);
        out += with;
        // Checked after every replacement, so a growing result fails as soon as it passes the
        // limit rather than once it is finished.
        CheckText(out.size());
        pos = q + what.size();
    }
    out.append(s, pos, std::string::npos);
    CheckText(out.size());
    // The text read and the one written.
    ChargeTextBytes(s.size() + out.size());
    return out;
}

int32_t FindFirst(std::string_view hay, std::string_view needle, bool fold) {
    // An empty text gives -1 even for an empty needle; on any other text an empty needle is found
    // at 0.
    if (hay.empty()) return -1;
    size_t q = TextSearch(needle, false, fold).Find(hay);
    return q == std::string::npos ? -1 : static_cast<int32_t>(q);
}

int32_t FindLast(std::string_view hay, std::string_view needle, bool fold) {
    if (hay.empty()) return -1;
    // An empty needle on a non-empty text gives its last position, e.g. 2 for "abc".
    if (needle.empty()) return static_cast<int32_t>(hay.size()) - 1;
    size_t q = TextSearch(needle, true, fold).Find(hay);
    return q == std::string::npos ? -1 : static_cast<int32_t>(q);
}

// Arc sine and cosine are computed as atan(x / sqrt(1 - x * x)); that is the
// rounding of their results that scripts get.
double ArcTail(double x) {
    // Outside -1..1 is an invalid call. At exactly ±1 the division would be by zero, which is why
    // asin and acos answer those themselves. For 0.5: atan(0.5 / 0.866) = 0.5236, that is π/6.
    if (x < -1.0 || x > 1.0) Raise(errInvalidCall);
    return std::atan(x / std::sqrt(1.0 - x * x));
}

// std::pow(10, 309) is already beyond the range of double, so a large digit count reaches
// CheckFinite as infinity.
double Pow10(int32_t d) { return CheckFinite(std::pow(10.0, d)); }

// Halves go away from zero: 2.5 gives floor(3) = 3, and -2.5 gives -floor(3) = -3.
double RoundAway(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// A whole number from a floored or truncated double, with the Long range check.
int32_t WholeOf(double v) { return CLng(v); }

double Range(double mn, double mx, double power, bool fromMax) {
    // All three bounds are narrowed to single precision before zMath::RandomRange sees them.
    return zMath::RandomRange(ToSingle(mn), ToSingle(mx), ToSingle(power), fromMax);
}

uint32_t SeedOf(double x) {
    // The double's bits, not its value, make the seed: the high and low halves are XORed, so 1.0
    // (0x3FF0000000000000) seeds 0x3FF00000, and 0.0 and -0.0 seed differently.
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<uint32_t>(bits ^ (bits >> 32));
}

}  // namespace

// Runs the built-in of that id (positions as in kEngineNames) on arguments numbered from 1; f
// supplies the caller and scope the debugging aids show. An unknown id returns Empty.
ValueRef EngineBuiltin(int id, Frame& f, zScriptArgs& a) {
    const int32_t argc = a.Count();
    switch (id) {
        // ---- values and arrays
        case 0: {  // iif
            // A false condition picks the third argument, which with only two given is a subscript
            // error; the chosen argument itself is returned.
            int32_t pick = Arg(a, 1).GetBool() ? 2 : 3;
            if (pick > argc) Raise(errSubscript);
            return a.At(pick);
        }
        case 1: {  // count
            zScriptValue& x = Arg(a, 1);
            // An array gives its entry count, anything else the length of its text.
            if (x.Typ == typArray) {
                zScriptArray* arr = x.GetArray();
                if (!arr) Raise(errObjectNotSet);
                return Long(arr->Size());
            }
            return Long(TextLength(a, 1));
        }
        case 2: {  // push
            zScriptArray* arr = ArrayArg(a, 1);
            // keep holds a reference to the array for as long as it is being changed.
            ArrayRef keep = arr;
            // Per Add and Insert, the argument's value object itself is stored, not a copy, and it
            // loses its name.
            ValueRef v(&Arg(a, 2));
            if (argc == 3) {
                // With a third argument the value goes in at that position (1..Size + 1) and Empty
                // is returned; otherwise the new position is returned.
                arr->Insert(Whole(a, 3), v);
                return Empty();
            }
            return Long(arr->Add(v));
        }
        case 3: {  // pop
            zScriptArray* arr = ArrayArg(a, 1);
            ArrayRef keep = arr;
            if (argc == 2) {
                zScriptValue& k = Arg(a, 2);
                if (k.Typ != typStr) {
                    // A key that isn't text is a position, removed with the following entries
                    // moved down; r holds the entry, so it outlives its removal.
                    int32_t i = k.Data.ToLong();
                    ValueRef r = arr->GetIndex(i, 0);
                    arr->DeleteIndex(i, true);
                    return r;
                }
                std::string name = k.Data.ToText();
                // GetName also looks up the Parent chain, while DeleteName removes only this
                // array's own first entry of the name.
                ValueRef r = arr->GetName(name, 0);
                arr->DeleteName(name);
                return r;
            }
            // An empty array gives Nothing and stays empty.
            ValueRef r = arr->GetIndex(arr->Size(), 0);
            if (arr->Size() > 0) arr->DeleteIndex(arr->Size(), true);
            return r;
        }
        case 4: {  // indexName
            zScriptArray* arr = ArrayArg(a, 1);
            zScriptValue* e = arr->GetIndex(Whole(a, 2), 0);
            // A hole or a position out of range raises "object not set".
            if (!e) Raise(errObjectNotSet);
            return Str(e->NameText());
        }
        // ---- text
        case 5: {  // asc
            std::string s = Text(a, 1);
            if (s.empty()) Raise(errInvalidCall);
            // The byte is read unsigned, giving 0..255.
            return Long(static_cast<uint8_t>(s[0]));
        }
        case 6: {  // chr
            int32_t n = Whole(a, 1);
            // Only values of one byte make a character; anything else is an invalid call.
            if (n < 0 || n > 255) Raise(errInvalidCall);
            return Str(std::string(1, static_cast<char>(static_cast<uint8_t>(n))));
        }
        case 7: return Str(UCase(Text(a, 1)));
        case 8: return Str(LCase(Text(a, 1)));
        case 9: {  // strrev
            std::string s = Text(a, 1);
            std::reverse(s.begin(), s.end());
            return Str(std::move(s));
        }
        case 10: {  // trim
            // With a second argument its text goes to TrimChar instead of a single space.
            if (argc == 2) return Str(zScript.TrimChar(Arg(a, 1).GetString(), Arg(a, 2).GetString()));
            return Str(zScript.TrimChar(Text(a, 1), " "));
        }
        case 11: {  // repeat
            std::string s = Text(a, 1);
            int32_t n = Whole(a, 2);
            if (n <= 0 || s.empty()) return Str("");
            // The full length is checked before any room is made: 3 copies of "ab" check 6 bytes,
            // and a huge count fails without allocating.
            CheckText(s.size() * static_cast<size_t>(n));
            std::string out;
            out.reserve(s.size() * static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) out += s;
            return Str(std::move(out));
        }
        case 12: return Long(TextLength(a, 1));
        case 13: {  // substr
            std::string s = Text(a, 1);
            int32_t start = Whole(a, 2);
            int32_t len = Whole(a, 3);
            if (start < 0 || len < 0) Raise(errInvalidCall);
            // Start is 0-based; a start at or past the end gives "", and a length running past the
            // end is cut short by substr: "hello", 1, 3 gives "ell".
            if (static_cast<size_t>(start) >= s.size()) return Str("");
            return Str(s.substr(static_cast<size_t>(start), static_cast<size_t>(len)));
        }
        case 14: {  // replace
            std::string k1, k2, k3;
            // Arguments are read as (what, with, text); k1 to k3 keep converted copies alive for
            // the views.
            return Str(ReplaceAll(TextIn(a, 3, k3), TextIn(a, 1, k1), TextIn(a, 2, k2)));
        }
        case 15: {  // trans
            std::string t = Text(a, 1);
            // Argument k + 1 replaces "[k]": "[1] of [2]" with "a" and "b" gives "a of b".
            // Replacements run in order, so text put in by an earlier argument is searched by
            // later placeholders.
            for (int32_t k = 1; k + 1 <= argc; ++k) {
                std::string ph = "[";
                ph.append(std::to_string(k)).append("]");
                ChargeTextBytes(t.size());
                // An absent placeholder skips ReplaceAll and its copy; its search alone is
                // charged, for the whole text.
                if (TextSearch(ph).Find(t) == std::string::npos) continue;
                t = ReplaceAll(t, ph, Arg(a, k + 1).GetString());
            }
            return Str(std::move(t));
        }
        case 16:  // strpos
        case 17:  // stripos
        case 18:  // strrpos
        case 19: {  // strripos
            std::string k1, k2;
            const std::string_view hay = TextIn(a, 1, k1), needle = TextIn(a, 2, k2);
            // Ids 17 and 19 fold case, 16 and 17 search from the front; results are 0-based
            // positions or -1.
            const bool fold = id == 17 || id == 19;
            return Long(id < 18 ? FindFirst(hay, needle, fold) : FindLast(hay, needle, fold));
        }
        // ---- mathematics
        case 20: return Float(std::sin(CheckFinite(Num(a, 1))));
        case 21: return Float(std::cos(CheckFinite(Num(a, 1))));
        case 22: return Float(std::tan(CheckFinite(Num(a, 1))));
        case 23: return Float(std::atan(Num(a, 1)));
        case 24: {  // asin
            double x = Num(a, 1);
            // At ±1 the answer is ±π/2, without ArcTail's division by zero.
            if (x == 1.0 || x == -1.0) return Float(double(zMath::PI_2) * x);
            return Float(ArcTail(x));
        }
        case 25: {  // acos
            double x = Num(a, 1);
            if (x == 1.0) return Float(0.0);
            if (x == -1.0) return Float(double(zMath::PI));
            // The arc cosine is π/2 less the arc sine from ArcTail.
            return Float(double(zMath::PI_2) - ArcTail(x));
        }
        case 26: return Float(hv::Power(Arg(a, 1).Data, Arg(a, 2).Data).AsDouble());
        case 27: {  // sqr
            const HostValue& x = Arg(a, 1).Data;
            if (argc == 2) {
                double n = Num(a, 2);
                // An n-th root is the power 1/n: 27 and 3 give 27^(1/3), about 3.
                return Float(hv::Power(x, HostValue(Div(1.0, n))).AsDouble());
            }
            return Float(hv::Power(x, HostValue(0.5)).AsDouble());
        }
        case 28: return Float(std::fabs(Num(a, 1)));
        case 29: {
            double x = Num(a, 1);
            // The sign as 1, -1 or 0.
            return Float(x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0);
        }
        case 30: {  // log
            // The logarithm keeps the name; a single text that is no number is
            // written to the log instead.
            if (argc == 1) {
                zScriptValue& x = Arg(a, 1);
                // Only a single argument held as text that is not numeric is logged; "2" still
                // gets its logarithm.
                if (x.Data.Kind() == HK::String && !IsNumeric(x.Data.AsString())) {
                    Log(x.Data.AsString());
                    return Empty();
                }
            }
            double x = Num(a, 1);
            if (x <= 0) Raise(errInvalidCall);
            if (argc == 2) {
                double b = Num(a, 2);
                if (b <= 0) Raise(errInvalidCall);
                // Any base through log(x) / log(b): 8 and 2 give 3.
                return Float(Div(std::log(x), std::log(b)));
            }
            return Float(std::log(x));
        }
        case 31: return Float(CheckFinite(std::exp(Num(a, 1))));
        case 32: {  // fac
            double x = Num(a, 1);
            ValueRef r = zScriptValue::New();
            // Zero and negatives give an Integer 0 rather than raising.
            if (x <= 0) {
                r->SetVar(HostValue(static_cast<int16_t>(0)));
                return r;
            }
            int32_t n = CLng(x);
            double p = 1.0;
            // The product runs in double and raises on overflow: 170! is still finite, 171! is
            // not. For 1 the loop doesn't run and the result is 1.
            for (int32_t i = 2; i <= n; ++i) {
                p *= i;
                if (!std::isfinite(p)) Raise(errOverflow);
            }
            r->SetVar(HostValue(p));
            return r;
        }
        // ---- conversions
        case 33: return Str(hv::Hex(Arg(a, 1).Data));
        case 34: {  // hexdec
            double d;
            // "ff" becomes "&HFF" for ParseNumber, giving 255; text that doesn't parse is a type
            // mismatch.
            if (!ParseNumber("&H" + UCase(Text(a, 1)), d)) Raise(errTypeMismatch);
            return Long(CLng(d));
        }
        // Unless given exactly one argument, each conversion gives its type's default: false, 0,
        // 0.0, "" or an empty text.
        case 35: return Bool(argc == 1 ? Arg(a, 1).GetBool() : false);
        case 36: {
            ValueRef r = zScriptValue::New();
            r->SetByte(argc == 1 ? Arg(a, 1).GetByte() : uint8_t(0));
            return r;
        }
        case 37: return Long(argc == 1 ? Arg(a, 1).GetLong() : 0);
        case 38: {
            ValueRef r = zScriptValue::New();
            r->SetSingle(argc == 1 ? Arg(a, 1).GetSingle() : 0.0f);
            return r;
        }
        case 39: return Str(argc == 1 ? Text(a, 1) : std::string());
        case 40: {  // cvar
            ValueRef r = zScriptValue::New();
            r->SetVar(argc == 1 ? Arg(a, 1).Data : HostValue(std::string()));
            return r;
        }
        // ---- rounding
        case 41: {  // clip
            // All three values are read in single precision, so the clamp works there too.
            float v = Arg(a, 1).GetSingle(), mn = Arg(a, 2).GetSingle(), mx = Arg(a, 3).GetSingle();
            ValueRef r = zScriptValue::New();
            r->SetSingle(zMath::Clamp(v, mn, mx));
            return r;
        }
        case 42: {  // round
            double x = Num(a, 1);
            if (argc == 2) {
                int32_t d = Whole(a, 2);
                // Digits round half to even at that scale: 0.125 to 2 digits is 12.5, which
                // becomes 12, giving 0.12. A negative digit count is an invalid call; without
                // digits the result is CLng of x.
                if (d < 0) Raise(errInvalidCall);
                double m = Pow10(d);
                return Float(RoundHalfEven(CheckFinite(x * m)) / m);
            }
            return Long(CLng(x));
        }
        case 43: {  // cround
            double x = Num(a, 1);
            ValueRef r = zScriptValue::New();
            if (argc == 2) {
                // Halves go away from zero; the digit count is not checked here, so a negative one
                // rounds to tens, hundreds and so on.
                double m = Pow10(Whole(a, 2));
                r->SetVar(HostValue(CheckFinite(RoundAway(CheckFinite(x * m)) / m)));
                return r;
            }
            // Without digits the whole number comes back as text; 400 bytes hold any finite double
            // written with "%.0f" (at most 309 digits). -0.4 becomes -floor(0.9), a negative zero
            // that would otherwise print as "-0".
            double w = RoundAway(CheckFinite(x));
            if (w == 0) w = 0;  // no "-0"
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.0f", w);
            r->SetVar(HostValue(std::string(buf)));
            return r;
        }
        case 44:  // fix
            if (argc == 2) {
                double m = Pow10(Whole(a, 2));
                // fix truncates towards zero, floor and ceil round down and up, each at the scale
                // of 10^digits; without digits the whole number goes through CLng's Long range
                // check.
                return Float(std::trunc(CheckFinite(Num(a, 1) * m)) / m);
            }
            return Long(WholeOf(std::trunc(Num(a, 1))));
        case 45:  // floor
            if (argc == 2) {
                double m = Pow10(Whole(a, 2));
                return Float(std::floor(CheckFinite(Num(a, 1) * m)) / m);
            }
            return Long(WholeOf(std::floor(Num(a, 1))));
        case 46:  // ceil
            if (argc == 2) {
                double m = Pow10(Whole(a, 2));
                // -floor(-x·m) equals rounding x·m up.
                return Float(-std::floor(CheckFinite(-Num(a, 1) * m)) / m);
            }
            return Long(WholeOf(std::ceil(Num(a, 1))));
        // ---- random
        case 47:  // srand
            // Without an argument the seed comes from the clock, otherwise from the number's bits
            // through SeedOf.
            if (argc == 0) SeedRandomFromClock();
            else SeedRandom(SeedOf(Num(a, 1)));
            return Empty();
        case 48: {  // rnd
            // One argument is the range 0..max, two are min..max. A third, the power, whose CLng
            // is negative is passed negated with fromMax set; more than three give Empty.
            switch (argc) {
                case 0: return Float(Rnd());
                case 1: return Float(Range(0, Num(a, 1), 1, false));
                case 2: return Float(Range(Num(a, 1), Num(a, 2), 1, false));
                case 3: {
                    double p = Num(a, 3);
                    if (CLng(p) < 0) return Float(Range(Num(a, 1), Num(a, 2), -p, true));
                    return Float(Range(Num(a, 1), Num(a, 2), p, false));
                }
                default: return Empty();
            }
        }
        case 49: {  // rand
            switch (argc) {
                case 0: return Long(WholeOf(std::floor(double(Rnd()) + 1.0)));
                // The upper bound is raised by 1 before flooring, so a whole max can come out:
                // rand(1, 6) floors a number from the range 1..7.
                case 1: return Long(WholeOf(std::floor(Range(0, Num(a, 1) + 1, 1, false))));
                case 2: return Long(WholeOf(std::floor(Range(Num(a, 1), Num(a, 2) + 1, 1, false))));
                case 3: {
                    double p = Num(a, 3);
                    bool fromMax = CLng(p) < 0;
                    // Here the power's absolute value is passed, where rnd negates it.
                    return Long(WholeOf(std::floor(Range(Num(a, 1), Num(a, 2) + 1, std::fabs(p), fromMax))));
                }
                default: return Empty();
            }
        }
        case 50: return Float(LastRnd());
        // The last random number, made whole through CLng.
        case 51: return Long(CLng(LastRnd()));
        // ---- debugging aids
        case 52: {  // deb
            if (argc < 1) Raise(errSubscript);
            // The first argument may be Nothing and is then shown as "(not set)"; the box's title
            // is the calling routine's name, and the box's answer is returned.
            zScriptValue* x = a[1];
            std::string title = f.cur.Caller ? f.cur.Caller->Name : std::string();
            return Long(ScriptMessageBox(x ? x->GetString() : "(not set)", title, kBoxOk));
        }
        case 53: {  // din
            std::string prompt = argc == 1 ? Arg(a, 1).GetString() : "Debug:";
            std::optional<std::string> r = ScriptInputBox(prompt, "");
            // A cancelled input box, which has no value, gives "".
            return Str(r ? *r : std::string());
        }
        case 54: {  // dump
            std::string text;
            if (argc < 1) {
                text = "No parameter given!";
            } else if (!a[1]) {
                text = "(not set)";
            } else {
                zScriptValue& x = *a[1];
                // Shows the type name, the entry's name and its value's text in one box, whose
                // answer is returned.
                text = zScript.TypeName(x.Typ) + " " + x.NameText() + " = " + x.ToString(0);
            }
            return Long(ScriptMessageBox(text, "", kBoxOk));
        }
        case 55: {  // dumpenv
            int32_t level = 1;
            // Walks from the current scope up its Parent chain, one box per scope; level 1 is the
            // innermost.
            for (zScriptArray* s = f.cur.Values; s; s = s->Parent.get(), ++level) {
                ScriptMessageBox("[[Dump " + std::to_string(level) + "]]\r\n" + s->ToString(1), "", kBoxOk);
            }
            return Empty();
        }
        default: return Empty();
    }
}

}  // namespace run
}  // namespace zun
