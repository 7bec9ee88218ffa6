// Each cipher over 4 MiB beside an independent library doing the same work (CBC for the
// envelope ciphers, the bare stream for RC4, each block alone for Rijndael and Serpent),
// enciphering and deciphering apart, and Blowfish keying beside BF_set_key. Every case
// runs several rounds, interleaved at random with the others so that a burst of other work
// on the machine falls on both sides of a pair; each ratio compares the median CPU time of
// the two sides. Serpent's kernels are also timed each on its own, for the record.

#include "ciphers/SerpentBlocks.h"
#include "ciphers/clsCrypBlowfish.h"
#include "ciphers/clsCrypDES.h"
#include "ciphers/clsCrypGost.h"
#include "ciphers/clsCrypRC4.h"
#include "ciphers/clsCrypRijndael.h"
#include "ciphers/clsCrypSerpent.h"
#include "ciphers/clsCrypSkipjack.h"
#include "ciphers/clsCrypTEA.h"
#include "ciphers/clsCrypTwofish.h"

#include <benchmark/benchmark.h>
#include <crypto++/gost.h>
#include <crypto++/modes.h>
#include <crypto++/serpent.h>
#include <crypto++/skipjack.h>
#include <crypto++/tea.h>
#include <crypto++/twofish.h>
#include <mcrypt.h>
#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace ciphers;

namespace {

// Runs each cipher of the program beside a library doing comparable work and prints ratios of
// their median CPU times. Every case function takes the benchmark state and a direction, prepares
// keys and input outside the timed loop, and reports bytes processed over the buffer. kPairs pairs
// our case with the library's and gives a goal for each direction; main registers both directions
// of each pair, the Serpent kernels the processor supports and the two keying cases.
// MedianReporter stores each median by its registered name, and printRatio looks the same names up
// again, so caseName must build identical strings at registration and at lookup.
constexpr std::size_t kBufferSize = 4u << 20;
const std::string kProgramLikeKey = "abcdefghijklmnopq"; // 17 bytes, as the program's key

enum class Direction { Encipher, Decipher };

using Bytes = std::vector<std::uint8_t>;

// Both sides of a pair read the same deterministic bytes, the low byte of i*131+7: i=0 gives 7,
// i=1 gives 138, i=2 gives 269 mod 256 = 13.
Bytes source()
{
    Bytes data(kBufferSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

// The program-like key spread over n bytes.
Bytes keyBytes(std::size_t n)
{
    Bytes key(n);
    // The key is repeated cyclically: n=32 gives the 17 characters followed by the first 15 again,
    // and n=10 gives only the first ten.
    for (std::size_t i = 0; i < n; ++i)
        key[i] = static_cast<std::uint8_t>(kProgramLikeKey[i % kProgramLikeKey.size()]);
    return key;
}

void countBytes(benchmark::State &state)
{
    // Each iteration covers the whole buffer, so iterations × 4 MiB makes the reported rate bytes
    // per second; the keying cases do not call this.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

// Our byte members work in place (enciphering grows the buffer): each round starts from a
// copy, which is not timed. Deciphering reads an envelope made once beforehand.
template<class Cipher> void ours(benchmark::State &state, Direction direction)
{
    Cipher cipher;
    cipher.setKey(kProgramLikeKey);
    // The lambda returns one constant for every draw, so whatever the cipher takes from it does
    // not vary between rounds or runs.
    cipher.setRandomSource([] { return 0x12345678u; });
    Bytes input = source();
    if (direction == Direction::Decipher)
        cipher.EncryptByte(input);
    Bytes work;
    for (auto _ : state) {
        state.PauseTiming();
        // Capacity for 32 bytes beyond the input, so growth within that margin does not reallocate
        // during the timed part; work keeps this capacity from round to round.
        work.reserve(input.size() + 32);
        // Each round restores the original content and size, because the previous round changed
        // both in place.
        work.assign(input.begin(), input.end());
        state.ResumeTiming();
        if (direction == Direction::Encipher)
            cipher.EncryptByte(work);
        else if (!cipher.DecryptByte(work))
            state.SkipWithError("the envelope did not open");
        benchmark::DoNotOptimize(work.data());
    }
    countBytes(state);
}

// Crypto++'s CBC over the buffer, with the key bytes the program-like key gives.
template<class BlockCipher>
void cryptoppCbc(benchmark::State &state, Direction direction, std::size_t keyLength)
{
    const Bytes key = keyBytes(keyLength);
    // An all-zero IV of one block, also used to make the envelope, so the decipher case reads
    // ciphertext that was chained from the same start.
    const Bytes iv(BlockCipher::BLOCKSIZE, 0);
    typename CryptoPP::CBC_Mode<BlockCipher>::Encryption encipher(key.data(), key.size(),
                                                                  iv.data());
    typename CryptoPP::CBC_Mode<BlockCipher>::Decryption decipher(key.data(), key.size(),
                                                                  iv.data());
    Bytes input = source();
    if (direction == Direction::Decipher)
        encipher.ProcessData(input.data(), input.data(), input.size());
    // Both objects are built because the envelope needs the encipher side even when only
    // deciphering is timed.
    CryptoPP::CipherModeBase &mode = direction == Direction::Encipher
        ? static_cast<CryptoPP::CipherModeBase &>(encipher)
        : static_cast<CryptoPP::CipherModeBase &>(decipher);
    Bytes out(input.size());
    for (auto _ : state) {
        // Resets the chaining value to the zero IV; without this, each round would continue from
        // the last block of the round before.
        mode.Resynchronize(iv.data());
        mode.ProcessData(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

// Serpent's text member is the whole cipher: 4 MiB of text, blocks alone.
void serpentOurs(benchmark::State &state, Direction direction)
{
    clsCrypSerpent cipher;
    const Bytes bytes = source();
    // The bytes are carried over one for one into chars, so the text holds 4 MiB.
    const std::string text(bytes.begin(), bytes.end());
    // The sealed text is made once, outside the loop, for the decipher rounds.
    const std::string sealed = cipher.EncryptString(text, kProgramLikeKey);
    std::string work;
    for (auto _ : state) {
        if (direction == Direction::Encipher) {
            std::string out = cipher.EncryptString(text, kProgramLikeKey);
            benchmark::DoNotOptimize(out.data());
        } else {
            // The member takes its text by reference; the copy is not timed.
            state.PauseTiming();
            work = sealed;
            state.ResumeTiming();
            std::string out = cipher.DecryptString(work, kProgramLikeKey);
            benchmark::DoNotOptimize(out.data());
        }
    }
    countBytes(state);
}

// One kernel of Serpent's block function over the buffer, whichever the processor would
// choose: how much each kind of register gives.
void serpentKernel(benchmark::State &state, Direction direction, SerpentBlocks::Kernel kernel)
{
    // The key schedule is computed once, so the loop times only the block function.
    const auto keys = SerpentBlocks::Schedule(kProgramLikeKey);
    const Bytes input = source();
    Bytes out(input.size());
    for (auto _ : state) {
        if (direction == Direction::Encipher)
            SerpentBlocks::Encrypt(kernel, keys, input.data(), out.data(), input.size() / 16);
        else
            SerpentBlocks::Decrypt(kernel, keys, input.data(), out.data(), input.size() / 16);
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

void serpentCryptopp(benchmark::State &state, Direction direction)
{
    // ECB takes no IV, and each block is processed alone as on our side; deciphering unsealed
    // bytes costs the same work as deciphering real ciphertext.
    const Bytes key = keyBytes(32);
    CryptoPP::ECB_Mode<CryptoPP::Serpent>::Encryption encipher(key.data(), key.size());
    CryptoPP::ECB_Mode<CryptoPP::Serpent>::Decryption decipher(key.data(), key.size());
    CryptoPP::StreamTransformation &mode = direction == Direction::Encipher
        ? static_cast<CryptoPP::StreamTransformation &>(encipher)
        : static_cast<CryptoPP::StreamTransformation &>(decipher);
    const Bytes input = source();
    Bytes out(input.size());
    for (auto _ : state) {
        mode.ProcessData(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

// The block function alone, each block by itself: the string and file members add only
// the text conversions.
void rijndaelOurs(benchmark::State &state, Direction direction)
{
    // With a stride of 32 the block is 32 bytes: 4194304 / 32 = 131072 blocks, so the buffer ends
    // exactly on a block boundary.
    const clsCrypRijndael::Schedule schedule(keyBytes(32).data());
    Bytes data = source();
    for (auto _ : state) {
        // Blocks change in place, so each round works on the output of the round before; the work
        // per round stays the same.
        for (std::size_t at = 0; at < data.size(); at += 32) {
            if (direction == Direction::Encipher)
                schedule.EncryptBlock(data.data() + at);
            else
                schedule.DecryptBlock(data.data() + at);
        }
        benchmark::DoNotOptimize(data.data());
    }
    countBytes(state);
}

void rijndaelMcrypt(benchmark::State &state, Direction direction)
{
    Bytes key = keyBytes(32);
    MCRYPT td = mcrypt_module_open(const_cast<char *>("rijndael-256"), nullptr,
                                   const_cast<char *>("ecb"), nullptr);
    // Without the module, the case ends with an error instead of timing anything.
    if (td == MCRYPT_FAILED) {
        state.SkipWithError("mcrypt has no rijndael-256");
        return;
    }
    // ECB gets no IV; the 32 key bytes are the same as those used on our side.
    mcrypt_generic_init(td, key.data(), static_cast<int>(key.size()), nullptr);
    Bytes data = source();
    for (auto _ : state) {
        if (direction == Direction::Encipher)
            mcrypt_generic(td, data.data(), static_cast<int>(data.size()));
        else
            mdecrypt_generic(td, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    // The module is released only after the loop, so setting it up and tearing it down stay out of
    // the timed part.
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    countBytes(state);
}

void desOpenssl(benchmark::State &state, Direction direction)
{
    DES_cblock keyBytes8;
    // DES takes only the first 8 key characters; the unchecked form skips parity and weak-key
    // checks.
    std::copy_n(kProgramLikeKey.begin(), 8, keyBytes8);
    DES_key_schedule key;
    DES_set_key_unchecked(&keyBytes8, &key);
    Bytes input = source();
    if (direction == Direction::Decipher) {
        DES_cblock iv = {};
        DES_ncbc_encrypt(input.data(), input.data(), static_cast<long>(input.size()), &key, &iv,
                         DES_ENCRYPT);
    }
    const int mode = direction == Direction::Encipher ? DES_ENCRYPT : DES_DECRYPT;
    Bytes out(input.size());
    for (auto _ : state) {
        // A fresh zero IV each round, because DES_ncbc_encrypt writes the final chaining block
        // back into iv.
        DES_cblock iv = {};
        DES_ncbc_encrypt(input.data(), out.data(), static_cast<long>(input.size()), &key, &iv,
                         mode);
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

void blowfishOpenssl(benchmark::State &state, Direction direction)
{
    BF_KEY key;
    // All 17 key bytes are passed, the same key our side is given.
    BF_set_key(&key, static_cast<int>(kProgramLikeKey.size()),
               reinterpret_cast<const unsigned char *>(kProgramLikeKey.data()));
    Bytes input = source();
    if (direction == Direction::Decipher) {
        unsigned char iv[8] = {};
        BF_cbc_encrypt(input.data(), input.data(), static_cast<long>(input.size()), &key, iv,
                       BF_ENCRYPT);
    }
    const int mode = direction == Direction::Encipher ? BF_ENCRYPT : BF_DECRYPT;
    Bytes out(input.size());
    for (auto _ : state) {
        // As with DES, BF_cbc_encrypt updates iv, so it is reset for every round.
        unsigned char iv[8] = {};
        BF_cbc_encrypt(input.data(), out.data(), static_cast<long>(input.size()), &key, iv, mode);
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

// One operation either way: every call restarts the stream from the keyed state.
void rc4Openssl(benchmark::State &state, Direction)
{
    RC4_KEY keyed;
    RC4_set_key(&keyed, static_cast<int>(kProgramLikeKey.size()),
                reinterpret_cast<const unsigned char *>(kProgramLikeKey.data()));
    // Enciphering and deciphering are the same XOR with the key stream, so the direction is
    // ignored.
    const Bytes input = source();
    Bytes out(input.size());
    for (auto _ : state) {
        RC4_KEY key = keyed;
        RC4(&key, input.size(), input.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

void blowfishKeyOurs(benchmark::State &state)
{
    clsCrypBlowfish cipher;
    // Alternate two keys: the same key again would be skipped.
    const std::string keys[2] = {kProgramLikeKey, "qponmlkjihgfedcba"};
    std::size_t turn = 0;
    for (auto _ : state) {
        // turn starts at 0, so the first round keys with keys[1], the second with keys[0], and so
        // on; consecutive calls always see a different key.
        cipher.setKey(keys[turn ^= 1]);
        benchmark::ClobberMemory();
    }
}

void blowfishKeyOpenssl(benchmark::State &state)
{
    BF_KEY key;
    // The same key every round; ClobberMemory and DoNotOptimize keep the writes to key from being
    // dropped.
    for (auto _ : state) {
        BF_set_key(&key, static_cast<int>(kProgramLikeKey.size()),
                   reinterpret_cast<const unsigned char *>(kProgramLikeKey.data()));
        benchmark::DoNotOptimize(&key);
        benchmark::ClobberMemory();
    }
}

using Case = void (*)(benchmark::State &, Direction);

// One row per cipher: the names used in case names and in the printed text, the two case
// functions, and a throughput goal for each direction.
struct Pair
{
    const char *cipher;
    const char *library;
    Case ours;
    Case theirs;
    // printRatio requires ratio >= goal; with Serpent's 1.5, ours must take at most two thirds of
    // the library's time.
    double encipherGoal;
    double decipherGoal;
};

// The goals are throughput ratios, ours over the library's.
const Pair kPairs[] = {
    {"Blowfish", "OpenSSL", ours<clsCrypBlowfish>, blowfishOpenssl, 1.0, 1.0},
    {"DES", "OpenSSL", ours<clsCrypDES>, desOpenssl, 1.0, 1.0},
    {"GOST", "Crypto++", ours<clsCrypGost>,
     [](benchmark::State &s, Direction d) {
         // Crypto++'s GOST default key length is 32, so keyBytes gives the 17 characters plus the
         // first 15 again.
         cryptoppCbc<CryptoPP::GOST>(s, d, CryptoPP::GOST::DEFAULT_KEYLENGTH);
     },
     1.0, 1.5},
    {"RC4", "OpenSSL", ours<clsCrypRC4>, rc4Openssl, 1.0, 1.0},
    {"Rijndael-256", "mcrypt", rijndaelOurs, rijndaelMcrypt, 1.0, 1.0},
    {"Serpent", "Crypto++", serpentOurs, serpentCryptopp, 1.5, 1.5},
    {"Skipjack", "Crypto++", ours<clsCrypSkipjack>,
     [](benchmark::State &s, Direction d) { cryptoppCbc<CryptoPP::SKIPJACK>(s, d, 10); }, 1.0, 1.0},
    {"TEA", "Crypto++", ours<clsCrypTEA>,
     [](benchmark::State &s, Direction d) { cryptoppCbc<CryptoPP::TEA>(s, d, 16); }, 1.0, 1.0},
    // The program-like key of 17 characters is a 24-byte Twofish key.
    {"Twofish", "Crypto++", ours<clsCrypTwofish>,
     [](benchmark::State &s, Direction d) { cryptoppCbc<CryptoPP::Twofish>(s, d, 24); }, 1.0, 1.0},
};

// For example, ("DES", "ours", Decipher) gives "DES/decipher/ours".
std::string caseName(const char *cipher, const char *side, Direction direction)
{
    return std::string(cipher) + (direction == Direction::Encipher ? "/encipher/" : "/decipher/")
        + side;
}

// Prints the median row of every case and keeps its CPU time for the ratios.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // The runs passed in can hold single repetitions as well as aggregates such as the mean and
    // the median; only median aggregates are kept and printed.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> medians;
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            medians.push_back(run);
            // Keyed by the registered name, which is the string caseName built, so printRatio can
            // find it again.
            seconds[run.run_name.function_name] =
                run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        // A call that holds no median row prints nothing.
        if (!medians.empty())
            ConsoleReporter::ReportRuns(medians);
    }
    std::map<std::string, double> seconds;
};

// Without a goal the ratio is only recorded. Throughput ratio = their time / our time;
// keying ratio = our time / their time.
void printRatio(const MedianReporter &r, const std::string &what, const std::string &ours,
                const std::string &theirs, bool throughput, std::optional<double> goal)
{
    const auto a = r.seconds.find(ours);
    const auto b = r.seconds.find(theirs);
    // A case that was never registered, such as a Serpent kernel the processor lacks, or one that
    // has no median, yields no line.
    if (a == r.seconds.end() || b == r.seconds.end())
        return;
    // For throughput, ours 8 ms and theirs 12 ms give 12 / 8 = 1.5; for keying, the ratio is how
    // many times longer ours takes.
    const double ratio = throughput ? b->second / a->second : a->second / b->second;
    if (!goal) {
        std::printf("%-48s %6.3f  (recorded)\n", what.c_str(), ratio);
        return;
    }
    // For keying the goal is an upper bound: 1.2 lets ours take up to 20% longer than BF_set_key.
    const bool met = throughput ? ratio >= goal : ratio <= goal;
    std::printf("%-48s %6.3f  (goal %s %.2f: %s)\n", what.c_str(), ratio,
                throughput ? ">=" : "<=", *goal, met ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    // Rounds interleaved at random unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Inserted right after the program name, so flags the user gives are parsed after it and can
    // override it.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it recognises from args and lowers count to match.
    benchmark::Initialize(&count, args.data());

    const auto add = [](const std::string &name, auto function, benchmark::TimeUnit unit) {
        // With nine repetitions, the median is the fifth of the nine sorted times.
        benchmark::RegisterBenchmark(name.c_str(), function)->Unit(unit)->Repetitions(9);
    };
    for (const Pair &p : kPairs) {
        for (const Direction d : {Direction::Encipher, Direction::Decipher}) {
            add(
                caseName(p.cipher, "ours", d), [f = p.ours, d](benchmark::State &s) { f(s, d); },
                benchmark::kMillisecond);
            add(
                caseName(p.cipher, p.library, d),
                [f = p.theirs, d](benchmark::State &s) { f(s, d); }, benchmark::kMillisecond);
        }
    }
    const std::pair<const char *, SerpentBlocks::Kernel> kernels[] = {
        {"portable", SerpentBlocks::Kernel::Portable},
        {"SSE2", SerpentBlocks::Kernel::Sse2},
        {"AVX2", SerpentBlocks::Kernel::Avx2},
    };
    // Only kernels the processor offers are registered; the loop at 437 still asks about all
    // three, and printRatio skips those without times.
    const auto available = SerpentBlocks::Available();
    for (const auto &[name, kernel] : kernels) {
        if (std::find(available.begin(), available.end(), kernel) == available.end())
            continue;
        for (const Direction d : {Direction::Encipher, Direction::Decipher}) {
            add(
                caseName("Serpent", name, d),
                [d, k = kernel](benchmark::State &s) { serpentKernel(s, d, k); },
                benchmark::kMillisecond);
        }
    }
    // Keying takes far less time than 4 MiB of cipher work, so these cases report in microseconds.
    add("Blowfish/keying/ours", blowfishKeyOurs, benchmark::kMicrosecond);
    add("Blowfish/keying/OpenSSL", blowfishKeyOpenssl, benchmark::kMicrosecond);

    MedianReporter reporter;
    // All registered cases run here, interleaved; the reporter fills seconds before any ratio is
    // printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Pair &p : kPairs) {
        for (const Direction d : {Direction::Encipher, Direction::Decipher}) {
            const std::string what = std::string(p.cipher)
                + (d == Direction::Encipher ? " enciphering / " : " deciphering / ") + p.library;
            printRatio(reporter, what, caseName(p.cipher, "ours", d),
                       caseName(p.cipher, p.library, d), true,
                       d == Direction::Encipher ? p.encipherGoal : p.decipherGoal);
        }
    }
    for (const auto &[name, kernel] : kernels) {
        for (const Direction d : {Direction::Encipher, Direction::Decipher}) {
            printRatio(reporter,
                       std::string("Serpent ") + name + " blocks "
                           + (d == Direction::Encipher ? "enciphering" : "deciphering")
                           + " / Crypto++",
                       caseName("Serpent", name, d), caseName("Serpent", "Crypto++", d), true,
                       std::nullopt);
        }
    }
    // Passing false makes this a time ratio, ours over theirs, checked against an upper bound of
    // 1.2.
    printRatio(reporter, "Blowfish keying time / BF_set_key", "Blowfish/keying/ours",
               "Blowfish/keying/OpenSSL", false, 1.2);
    benchmark::Shutdown();
    return 0;
}
