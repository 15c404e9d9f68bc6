// The text input box on the scripted front-end: what it shows, what it
// gives back through scratchText.
#include "ui/text_input.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/scripted.h"
#include "run/extract_run.h"

namespace {

class TextInput : public ::testing::Test {
protected:
    // Each test starts with a reset script and a fresh run record. The box reads both instance and
    // scratchText from that record, so they must be set before it opens.
    void SetUp() override {
        ScriptReset();
        extractRun = ExtractRun{};
        extractRun.instance = LayerInstance();
        extractRun.scratchText = scratch_;
        // A known fill makes a write past the end of scratch_ show up as a changed character.
        for (char& c : guard_) c = '#';
    }
    char scratch_[SCRATCH_SIZE] = {};
    char guard_[16];  // lies after the buffer; must stay untouched
};

TEST_F(TextInput, OkReturnsTheTypedTextAndShowsTheSettings) {
    // The starting text differs from the typed text, so the checks can tell what the box showed
    // from what it gave back.
    lstrcpy(scratch_, "C:\\START");
    // The answer is queued first because the modal call returns only after the box has been
    // answered.
    ScriptType("C:\\ELSEWHERE", IDOK);
    EXPECT_EQ(TextInputBox(nullptr, "The Title", "The message.", FALSE), IDOK);
    EXPECT_STREQ(scratch_, "C:\\ELSEWHERE");
    ASSERT_EQ(ScriptInputs().size(), 1u);
    EXPECT_EQ(ScriptInputs()[0].caption, "The Title");
    EXPECT_EQ(ScriptInputs()[0].message, "The message.");
    EXPECT_EQ(ScriptInputs()[0].initialText, "C:\\START");
    EXPECT_FALSE(ScriptInputs()[0].masked);
    EXPECT_EQ(ScriptInputs()[0].button, IDOK);
}

// An empty entry confirmed with OK replaces the old text, while Cancel discards what was typed.
TEST_F(TextInput, EmptyOkAndCancel) {
    lstrcpy(scratch_, "prepared");
    ScriptType("", IDOK);
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDOK);
    EXPECT_STREQ(scratch_, "");
    // The first box emptied the buffer, so it is refilled to give Cancel something to preserve.
    lstrcpy(scratch_, "prepared");
    ScriptType("typed but cancelled", IDCANCEL);
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDCANCEL);
    EXPECT_STREQ(scratch_, "prepared");
}

// Masking changes what the field displays, not the text read back from it.
TEST_F(TextInput, MaskedBoxStillReturnsTheCharacters) {
    ScriptType("s3cret", IDOK);
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", TRUE), IDOK);
    EXPECT_STREQ(scratch_, "s3cret");
    ASSERT_EQ(ScriptInputs().size(), 1u);
    EXPECT_TRUE(ScriptInputs()[0].masked);
}

TEST_F(TextInput, LongTextIsCutToTheBuffer) {
    // With a buffer of 2,304 bytes, 3,000 characters are cut to 2,303 plus the terminating null.
    std::string text(3000, 'k');
    ScriptType(text.c_str(), IDOK);
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDOK);
    EXPECT_EQ(std::string(scratch_), text.substr(0, SCRATCH_SIZE - 1));
    for (char c : guard_) EXPECT_EQ(c, '#');
}

// Cut to the buffer between characters: 1,500 two-byte characters give
// 1,151 whole ones (2,302 bytes), never a lead byte without its follower.
TEST_F(TextInput, LongUtf8TextIsCutBetweenCharacters) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "\xC3\xA9";
    ScriptType(text.c_str(), IDOK);
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDOK);
    // The 2,303 bytes available for text are an odd number, so the last one stays unused rather
    // than hold half a character.
    EXPECT_EQ(std::string(scratch_), text.substr(0, SCRATCH_SIZE - 2));
    for (char c : guard_) EXPECT_EQ(c, '#');
}

// Enter is OK (the default button), Escape is Cancel.
TEST_F(TextInput, EnterAndEscape) {
    ScriptKeys("abc\r");
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDOK);
    EXPECT_STREQ(scratch_, "abc");
    lstrcpy(scratch_, "kept");
    // The typed letters must be dropped on Escape, leaving the prepared text.
    ScriptKeys("zz\x1b");
    EXPECT_EQ(TextInputBox(nullptr, "T", "M", FALSE), IDCANCEL);
    EXPECT_STREQ(scratch_, "kept");
}

}  // namespace
