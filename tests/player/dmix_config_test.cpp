/*
 * Tests how a down-mix option text becomes a request and then a speaker mask, from the tokenizer
 * up. The tokens helper drains the tokenizer, and parse runs the whole parser while capturing its
 * log. Requests start from marker values, so a test can tell a written field from one left alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/zor_player_queries.h"
#include "support/output_capture.h"

namespace {

using zortest::OutputCapture;

std::vector<std::string> tokens(std::string text) {
  std::vector<std::string> out;
  zorTokenizer t;
  zorTokenizerInitialise(&t);
  // The tokenizer takes a writable, terminated buffer. It gets the text on the first call and null
  // afterwards, continuing from its own state, so the buffer has to outlive the loop.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  for (char *tok = zorTokenizerGetToken(&t, buffer.data()); tok; tok = zorTokenizerGetToken(&t, nullptr)) {
    out.emplace_back(tok);
    // Bounds the loop, so a tokenizer that never returns null fails the comparison instead of
    // hanging.
    if (out.size() > 16) break;
  }
  return out;
}

TEST(Tokenizer, SplitsOnWhitespaceWithQuotesAndBackslashes) {
  using V = std::vector<std::string>;
  // A newline separates tokens, but at the very start of the text it yields none at all.
  const std::pair<std::string, V> cases[] = {
      {"a b", {"a", "b"}},
      {"  lead\ttab", {"lead", "tab"}},
      {"'a b' c", {"a b", "c"}},
      {"\"q\"x", {"q", "x"}},           // the closing quote ends the token
      {"x'y z", {"x'y", "z"}},          // a quote inside a token is ordinary
      {"\\a b\\c", {"a", "b\\c"}},      // a backslash cannot begin a token
      {"a 'b c", {"a", "b c"}},         // an open quote runs to the end
      {"a\nb", {"a", "b"}},
      {"\nabc", {}},
      {"", {}},
      {"a   ", {"a", ""}},              // only whitespace left: an empty token
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(tokens(text), expected) << text;
}

struct Parsed {
  zorInt32 result;
  // 77 is no valid amode, so it marks a field that the parser did not write.
  zorDmixConfigRequest req{77, 77, 77};
  std::string log;
};

Parsed parse(const std::string &text) {
  Parsed p;
  // Capturing has to begin before the parse, or its messages would be missed.
  OutputCapture capture;
  p.result = zorDmixConfigParse(text.c_str(), &p.req);
  p.log = capture.text();
  return p;
}

TEST(DmixConfig, TextsGiveTheLayout) {
  struct Case {
    std::string text;
    zorUInt32 amode, lfe, lfeIntoFront, mask;
  };
  // Without a -d option the layout is amode 9 with no LFE. Option letters work in either case, and
  // a word without a dash, such as "mix", is passed over. In the last text -d1 falls behind the
  // cut, so amode stays 9 while -l1 still counts.
  const Case cases[] = {
      {"-d3/2/1", 9, 1, 0, 0xF},  {"-d2/t", 4, 0, 0, 0x40000}, {"-d2/o", 2, 0, 0, 0x2},
      {"-d1", 0, 0, 0, 0x1},      {"-l1 -d2/2", 8, 0, 1, 0x6}, {"-D3", 5, 0, 0, 0x3},
      {"-d2/1", 6, 0, 0, 0x12},   {"-d3/1/0", 7, 0, 0, 0x13},  {"-d2", 2, 0, 0, 0x2},
      {"", 9, 0, 0, 0x7},         {"mix -L0 -d3/2", 9, 0, 0, 0x7},
      {"-l1                 -d1", 9, 0, 1, 0x7},  // cut after 20 characters
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = parse(c.text);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.req.amode, c.amode);
    EXPECT_EQ(p.req.lfe, c.lfe);
    EXPECT_EQ(p.req.lfeIntoFront, c.lfeIntoFront);
    // The LFE adds 0x8 to the mask: 3/2 is 0x7 and 3/2/1 is 0xF. Setting lfeIntoFront does not
    // change the mask.
    EXPECT_EQ(zorDmixConfigToSpkrOutMask(p.req.amode, p.req.lfe), c.mask);
    EXPECT_EQ(p.log, "");
  }
}

TEST(DmixConfig, BadTextsFailWithTheirMessages) {
  struct Case {
    std::string text;
    std::string message;  // "" : none
  };
  // An unknown option or a lone dash fails without a message, so callers cannot rely on the log to
  // detect failure.
  const Case cases[] = {
      {"-d3/3", "Invalid channel configuration (AMODE=11).\n"},
      {"-d0", "Invalid down-mix channel configuration !"},
      {"-dx", "Invalid down-mix channel configuration !"},  // a non-digit reads as 0
      {"-d1/1", "Invalid down-mix channel configuration !"},
      {"-d2/3", "Invalid down-mix channel configuration !"},
      {"-x", ""},
      {"-", ""},
      {"-lx", "Invalid downmix configuration (-lx).\n"},
      // The option's end comes before the characters it needs.
      {std::string(18, ' ') + "-d", "Invalid down-mix channel configuration !"},
      {"-d3/", "Invalid down-mix channel configuration !"},
      {"-d3/2/", "Invalid down-mix channel configuration !"},
      {"-d", "Invalid down-mix channel configuration !"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.req.amode, 77u);  // nothing changed
    if (c.message.empty())
      EXPECT_EQ(p.log, "");
    else
      EXPECT_NE(p.log.find(c.message), std::string::npos) << p.log;
  }
}

TEST(DmixConfig, EveryTokenIsReadAfterAnError) {
  // The first token fails silently, so the message can only come from the second. A later token
  // does not turn the result back into success.
  const Parsed p = parse("-x -lq");
  EXPECT_EQ(p.result, 0);
  EXPECT_NE(p.log.find("Invalid downmix configuration (-lq).\n"), std::string::npos);
}

TEST(DmixConfig, MaskOfEveryAmode) {
  // Several amodes share a mask: 1, 2 and 3 give 0x2, while 9 and 10 give 0x7, so a mask does not
  // identify its amode.
  const zorUInt32 masks[] = {0x1, 0x2, 0x2, 0x2, 0x40000, 0x3, 0x12, 0x13, 0x6, 0x7, 0x7};
  for (zorUInt32 amode = 0; amode < 11; ++amode) {
    EXPECT_EQ(zorDmixConfigToSpkrOutMask(amode, 0), masks[amode]);
    EXPECT_EQ(zorDmixConfigToSpkrOutMask(amode, 1), masks[amode] | 0x8);
  }
}

}  // namespace
