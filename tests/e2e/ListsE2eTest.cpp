// Malformed and unsafe lists: the program fails with the fault named, and
// nothing reaches the download folder or the server.
#include "E2eRun.h"

using namespace veltoweb::e2e;

// Each case runs one whole session with a faulty list. Because the server object is shared across
// cases, each case checks only the requests made after its own run began.
TEST_F(E2eTest, MalformedAndUnsafeListsFailBeforeAnyDownload)
{
    struct Case {
        const char *uList;
        const char *sList;  // "" = a good one
        // This is matched with startsWith, so the program may print more after this text, as long
        // as its standard error still ends in a newline.
        const char *error;  // expected start of standard error
    };
    const Case cases[] = {
        {"xxxU1#d#0@", "", "veltoweb: error 5: update list, entry 1: fewer than four '#'"},
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno#@@", "", "veltoweb: error 5: update list, entry 2: empty entry"},
        {"xxx@U1#d#0#i#@", "", "veltoweb: error 5: update list, entry 1: empty entry"},
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno##@", "", "veltoweb: error 5: update list, entry 1, file item 2: empty or blank item"},
        {"xxxU1#d#0#i#   #@", "", "veltoweb: error 5: update list, entry 1, file item 1: empty or blank item"},
        {"xxxU1#d#0#i#A.BIN 10 -1#@", "", "veltoweb: error 5: update list, entry 1, file item 1: fewer than three blanks"},
        {"xxxU1#d#0#i#A.BIN 99999999999 -1 P TAG001 Uno#@", "", "veltoweb: error 6: update list, entry 1, file item 1: size"},
        {"xxxU1#d#0#i#A.BIN 10 70000 P TAG001 Uno#@", "", "veltoweb: error 6: update list, entry 1, file item 1: checksum"},
        {"xxxU1#d#3e10#i#A.BIN 10 -1 P TAG001 Uno#@", "", "veltoweb: error 6: update list, entry 1: good speed"},
        {"xxxU1#d#0#i#../A.BIN 10 -1 P TAG001 Uno#@", "", "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name \"../A.BIN\""},
        {"xxxU1#d#0#i#.. 10 -1 P TAG001 Uno#@", "", "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name \"..\""},
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno#sub\\B.BIN 10 -1 P TAG002 Due#@", "",
         "veltoweb: error 5: update list, entry 1, file item 2: unsafe file name \"sub\\B.BIN\""},
        {"xxxU1#d#0#i#A\tB 10 -1 P TAG001 Uno#@", "", "veltoweb: error 5: update list, entry 1, file item 1: unsafe file name \"A?B\""},
        // C1 control characters (here U+009B, U+0085) as C0 ones; shown as "?".
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno \x9b" "2J#@", "", "veltoweb: error 5: update list, entry 1, file item 1: unsafe description \"Uno ?2J\""},
        {"xxxU\x85" "1#d#0#i#A.BIN 10 -1 P TAG001 Uno#@", "", "veltoweb: error 5: update list, entry 1: unsafe update name \"U?1\""},
        // A sha256= glued to the word before it by a no-break space.
        {"xxxU1#d#0#note\xa0sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad#A.BIN 3 38 P TAG001 Uno#@", "",
         "veltoweb: error 5: update list, entry 1: \"sha256=\" is not a word of its own"},
        // One name in two updates for two different files.
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno#@U2#e#0#i#a.bin 12 -1 P TAG001 Uno#@", "",
         "veltoweb: error 5: update list, entry 2, file item 1: file \"a.bin\" is also file item 1 of entry 1 (\"U1\") with another size"},
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno#@", "#@&main=URL&param=40000,1,1&", "veltoweb: error 6: site list, item 2: low-speed delay"},
        {"xxxU1#d#0#i#A.BIN 10 -1 P TAG001 Uno#@", "#@&main=URL&param=1,1000000,65&", "veltoweb: error 6: site list, item 2: low-speed minimum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uList);
        const size_t before = server.requests().size();
        // The first character picks the list: a zero-length sList gives way to the default, and
        // any other text is used as written.
        QString sList = QString::fromLatin1(*c.sList ? c.sList : "#@&main=URL&");
        sList.replace("URL", url("/s"));
        ProgramRun &r = session(QString::fromLatin1(c.uList), sList);
        // Every case expects exit code 2, whether its message reports error 5 or error 6.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.error)) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("\n"));
        // Standard error must not contain the UTF-8 forms of U+009B and U+0085. The control
        // characters in the lists may only show up as "?", as in the expected messages.
        EXPECT_FALSE(r.err.contains("\xc2\x9b") || r.err.contains("\xc2\x85")) << "a C1 character reached the terminal";
        // If any file or folder appears under the download folder, it is listed in the failure
        // message.
        EXPECT_TRUE(downEntries().isEmpty()) << downEntries().join(' ').toStdString();
        EXPECT_EQ(server.requests().size(), before);
    }
}
