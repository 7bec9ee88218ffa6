/*
 * Checks that resetProgramGlobals restores the shared globals' start values, including empty
 * credentials and cipher key, a zero check interval and no EDiv, and that a later reset clears
 * GlobalEDiv and UltimoErroNumero again.
 */
#include "util/ProgramGlobals.h"
#include "util/EDiv.h"

#include <gtest/gtest.h>

using namespace util;

TEST(ProgramGlobals, StartValuesAndReset)
{
    resetProgramGlobals();
    ProgramGlobals &g = globals();
    EXPECT_EQ(g.SqlDatabase, "Parlow");
    EXPECT_TRUE(g.VerdadeiroListView);
    EXPECT_EQ(g.FtpPastaEnvio, "lixo/plwreceive");
    EXPECT_EQ(g.FtpPastaRecepcao, "lixo/plwsend");
    // Secrets never come from the code.
    EXPECT_TRUE(g.FtpUser.isEmpty());
    EXPECT_TRUE(g.FtpPassword.isEmpty());
    EXPECT_TRUE(g.ChaveCifra.isEmpty());
    EXPECT_TRUE(g.SqlPassword.isEmpty());
    EXPECT_EQ(g.TempoVerificacao, 0);
    EXPECT_EQ(g.GlobalEDiv, nullptr);

    // The unique pointer owns the EDiv, so the reset that follows releases it.
    g.GlobalEDiv = std::make_unique<EDiv>();
    g.UltimoErroNumero = 5;
    resetProgramGlobals();
    EXPECT_EQ(globals().GlobalEDiv, nullptr);
    EXPECT_EQ(globals().UltimoErroNumero, 0);
}
