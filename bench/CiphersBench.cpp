// Each cipher over 4 MiB beside an independent library doing the same work (CBC for the
// envelope ciphers, the bare stream for RC4, each block alone for Rijndael and Serpent),
// and Blowfish keying beside BF_set_key. Prints the ratios at the end.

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

constexpr std::size_t bufferSize = 4u << 20;
const std::string programLikeKey = "abcdefghijklmnopq"; // 17 bytes, as the program's key

std::vector<std::uint8_t> source()
{
    std::vector<std::uint8_t> data(bufferSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return data;
}

// Our EncryptByte works in place and grows the buffer; the copy is not timed.
template<class Cipher> void encipherOurs(benchmark::State &state)
{
    Cipher cipher;
    cipher.setKey(programLikeKey);
    cipher.setRandomSource([] { return 0x12345678u; });
    const auto data = source();
    std::vector<std::uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.reserve(data.size() + 32);
        work.assign(data.begin(), data.end());
        state.ResumeTiming();
        cipher.EncryptByte(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_Blowfish_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypBlowfish>(state);
}

void BM_Gost_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypGost>(state);
}

void BM_Twofish_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypTwofish>(state);
}

// The block function alone, each block by itself: the string and file members add only
// the text conversions.
void BM_Rijndael_Ours(benchmark::State &state)
{
    std::uint8_t key[32];
    for (std::size_t i = 0; i < sizeof key; ++i)
        key[i] = static_cast<std::uint8_t>(programLikeKey[i % programLikeKey.size()]);
    const clsCrypRijndael::Schedule schedule(key);
    auto data = source();
    for (auto _ : state) {
        for (std::size_t at = 0; at < data.size(); at += 32)
            schedule.EncryptBlock(data.data() + at);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_Rijndael_Mcrypt(benchmark::State &state)
{
    std::uint8_t key[32];
    for (std::size_t i = 0; i < sizeof key; ++i)
        key[i] = static_cast<std::uint8_t>(programLikeKey[i % programLikeKey.size()]);
    MCRYPT td = mcrypt_module_open(const_cast<char *>("rijndael-256"), nullptr,
                                   const_cast<char *>("ecb"), nullptr);
    if (td == MCRYPT_FAILED) {
        state.SkipWithError("mcrypt has no rijndael-256");
        return;
    }
    mcrypt_generic_init(td, key, sizeof key, nullptr);
    auto data = source();
    for (auto _ : state) {
        mcrypt_generic(td, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

// The text member, which is the whole cipher: 4 MiB of text, blocks alone.
void BM_Serpent_Ours(benchmark::State &state)
{
    clsCrypSerpent cipher;
    const auto bytes = source();
    const std::string text(bytes.begin(), bytes.end());
    for (auto _ : state) {
        std::string sealed = cipher.EncryptString(text, programLikeKey);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_Serpent_CryptoPP(benchmark::State &state)
{
    std::uint8_t key[32] = {};
    std::copy(programLikeKey.begin(), programLikeKey.end(), key);
    CryptoPP::ECB_Mode<CryptoPP::Serpent>::Encryption ecb(key, sizeof key);
    const auto data = source();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        ecb.ProcessData(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_DES_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypDES>(state);
}

void BM_RC4_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypRC4>(state);
}

void BM_Skipjack_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypSkipjack>(state);
}

void BM_TEA_Ours(benchmark::State &state)
{
    encipherOurs<clsCrypTEA>(state);
}

// Crypto++'s CBC over the buffer, with the key bytes the program-like key gives.
template<class BlockCipher> void encipherCryptopp(benchmark::State &state, std::size_t keyLength)
{
    std::vector<std::uint8_t> key(keyLength);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(programLikeKey[i % programLikeKey.size()]);
    const std::vector<std::uint8_t> iv(BlockCipher::BLOCKSIZE, 0);
    typename CryptoPP::CBC_Mode<BlockCipher>::Encryption cbc(key.data(), key.size(), iv.data());
    const auto data = source();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        cbc.Resynchronize(iv.data());
        cbc.ProcessData(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_Skipjack_CryptoPP(benchmark::State &state)
{
    encipherCryptopp<CryptoPP::SKIPJACK>(state, 10);
}

void BM_TEA_CryptoPP(benchmark::State &state)
{
    encipherCryptopp<CryptoPP::TEA>(state, 16);
}

// The program-like key of 17 characters is a 24-byte Twofish key.
void BM_Twofish_CryptoPP(benchmark::State &state)
{
    encipherCryptopp<CryptoPP::Twofish>(state, 24);
}

void BM_Gost_CryptoPP(benchmark::State &state)
{
    encipherCryptopp<CryptoPP::GOST>(state, CryptoPP::GOST::DEFAULT_KEYLENGTH);
}

void BM_DES_OpenSSL(benchmark::State &state)
{
    DES_cblock keyBytes;
    std::copy_n(programLikeKey.begin(), 8, keyBytes);
    DES_key_schedule key;
    DES_set_key_unchecked(&keyBytes, &key);
    const auto data = source();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        DES_cblock iv = {};
        DES_ncbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &key, &iv,
                         DES_ENCRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_RC4_OpenSSL(benchmark::State &state)
{
    RC4_KEY keyed;
    RC4_set_key(&keyed, static_cast<int>(programLikeKey.size()),
                reinterpret_cast<const unsigned char *>(programLikeKey.data()));
    const auto data = source();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        RC4_KEY key = keyed; // every call restarts the stream, as ours does
        RC4(&key, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_Blowfish_OpenSSL(benchmark::State &state)
{
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(programLikeKey.size()),
               reinterpret_cast<const unsigned char *>(programLikeKey.data()));
    const auto data = source();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        unsigned char iv[8] = {};
        BF_cbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &key, iv,
                       BF_ENCRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_BlowfishKey_Ours(benchmark::State &state)
{
    clsCrypBlowfish cipher;
    // Alternate two keys: the same key again would be skipped.
    const std::string keys[2] = {programLikeKey, "qponmlkjihgfedcba"};
    std::size_t turn = 0;
    for (auto _ : state) {
        cipher.setKey(keys[turn ^= 1]);
        benchmark::ClobberMemory();
    }
}

void BM_BlowfishKey_OpenSSL(benchmark::State &state)
{
    BF_KEY key;
    for (auto _ : state) {
        BF_set_key(&key, static_cast<int>(programLikeKey.size()),
                   reinterpret_cast<const unsigned char *>(programLikeKey.data()));
        benchmark::DoNotOptimize(&key);
        benchmark::ClobberMemory();
    }
}

// Other work on the machine disturbs single runs: each is repeated and its fastest run
// is compared.
double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Prints the aggregates only, and keeps the fastest time per iteration of every benchmark
// to print the ratios afterwards. The "fastest" statistic takes the minimum of every
// column, which for a rate (bytes per second) is the slowest run: that row is replaced by
// the quickest repetition as a whole, so its time and its throughput belong to one run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> aggregates;
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate) {
                const auto [best, first] = m_quickest.try_emplace(run.run_name.function_name, run);
                if (!first && run.GetAdjustedRealTime() < best->second.GetAdjustedRealTime())
                    best->second = run;
                continue;
            }
            aggregates.push_back(run);
            if (run.aggregate_name != "fastest")
                continue;
            const auto quickest = m_quickest.find(run.run_name.function_name);
            if (quickest != m_quickest.end())
                aggregates.back().counters = quickest->second.counters;
            seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        if (!aggregates.empty())
            ConsoleReporter::ReportRuns(aggregates);
    }
    std::map<std::string, double> seconds;

private:
    std::map<std::string, Run> m_quickest;
};

// Without a goal the ratio is only recorded.
void printRatio(const RatioReporter &r, const char *what, const char *ours, const char *theirs,
                bool throughput, std::optional<double> goal)
{
    const auto a = r.seconds.find(ours);
    const auto b = r.seconds.find(theirs);
    if (a == r.seconds.end() || b == r.seconds.end())
        return;
    // Throughput ratio = their time / our time; keying ratio = our time / their time.
    const double ratio = throughput ? b->second / a->second : a->second / b->second;
    if (!goal) {
        std::printf("%-40s %6.3f  (recorded, no goal)\n", what, ratio);
        return;
    }
    const bool met = throughput ? ratio >= *goal : ratio <= *goal;
    std::printf("%-40s %6.3f  (goal %s %.2f: %s)\n", what, ratio, throughput ? ">=" : "<=", *goal,
                met ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const struct
    {
        const char *name;
        void (*function)(benchmark::State &);
        benchmark::TimeUnit unit;
    } cases[] = {
        {"BM_Blowfish_Ours", BM_Blowfish_Ours, benchmark::kMillisecond},
        {"BM_Blowfish_OpenSSL", BM_Blowfish_OpenSSL, benchmark::kMillisecond},
        {"BM_Gost_Ours", BM_Gost_Ours, benchmark::kMillisecond},
        {"BM_Gost_CryptoPP", BM_Gost_CryptoPP, benchmark::kMillisecond},
        {"BM_DES_Ours", BM_DES_Ours, benchmark::kMillisecond},
        {"BM_DES_OpenSSL", BM_DES_OpenSSL, benchmark::kMillisecond},
        {"BM_RC4_Ours", BM_RC4_Ours, benchmark::kMillisecond},
        {"BM_RC4_OpenSSL", BM_RC4_OpenSSL, benchmark::kMillisecond},
        {"BM_Skipjack_Ours", BM_Skipjack_Ours, benchmark::kMillisecond},
        {"BM_Skipjack_CryptoPP", BM_Skipjack_CryptoPP, benchmark::kMillisecond},
        {"BM_TEA_Ours", BM_TEA_Ours, benchmark::kMillisecond},
        {"BM_TEA_CryptoPP", BM_TEA_CryptoPP, benchmark::kMillisecond},
        {"BM_Rijndael_Ours", BM_Rijndael_Ours, benchmark::kMillisecond},
        {"BM_Rijndael_Mcrypt", BM_Rijndael_Mcrypt, benchmark::kMillisecond},
        {"BM_Serpent_Ours", BM_Serpent_Ours, benchmark::kMillisecond},
        {"BM_Serpent_CryptoPP", BM_Serpent_CryptoPP, benchmark::kMillisecond},
        {"BM_Twofish_Ours", BM_Twofish_Ours, benchmark::kMillisecond},
        {"BM_Twofish_CryptoPP", BM_Twofish_CryptoPP, benchmark::kMillisecond},
        {"BM_BlowfishKey_Ours", BM_BlowfishKey_Ours, benchmark::kMicrosecond},
        {"BM_BlowfishKey_OpenSSL", BM_BlowfishKey_OpenSSL, benchmark::kMicrosecond},
    };
    for (const auto &c : cases) {
        benchmark::RegisterBenchmark(c.name, c.function)
            ->Unit(c.unit)
            ->Repetitions(5)
            ->ComputeStatistics("fastest", fastest);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "Blowfish CBC throughput / OpenSSL", "BM_Blowfish_Ours",
               "BM_Blowfish_OpenSSL", true, 0.9);
    printRatio(reporter, "GOST CBC throughput / Crypto++", "BM_Gost_Ours", "BM_Gost_CryptoPP", true,
               0.75);
    printRatio(reporter, "DES CBC throughput / OpenSSL", "BM_DES_Ours", "BM_DES_OpenSSL", true,
               1.0);
    printRatio(reporter, "RC4 throughput / OpenSSL", "BM_RC4_Ours", "BM_RC4_OpenSSL", true, 1.0);
    printRatio(reporter, "Skipjack CBC throughput / Crypto++", "BM_Skipjack_Ours",
               "BM_Skipjack_CryptoPP", true, 1.0);
    printRatio(reporter, "TEA CBC throughput / Crypto++", "BM_TEA_Ours", "BM_TEA_CryptoPP", true,
               1.0);
    printRatio(reporter, "Rijndael-256 ECB throughput / mcrypt", "BM_Rijndael_Ours",
               "BM_Rijndael_Mcrypt", true, 1.0);
    // Serpent's S-box form is not built for speed, and Serpent handles only texts.
    printRatio(reporter, "Serpent ECB throughput / Crypto++", "BM_Serpent_Ours",
               "BM_Serpent_CryptoPP", true, std::nullopt);
    printRatio(reporter, "Twofish CBC throughput / Crypto++", "BM_Twofish_Ours",
               "BM_Twofish_CryptoPP", true, 1.0);
    printRatio(reporter, "Blowfish keying time / BF_set_key", "BM_BlowfishKey_Ours",
               "BM_BlowfishKey_OpenSSL", false, 1.2);
    benchmark::Shutdown();
    return 0;
}
