/*
 * Builds the pause page as a list of text lines, in one of two languages. helpPage picks the
 * builder, which starts from a fixed list, adds the machine's figures when it is given any, and
 * closes with the footer. The figures become text while the page is built, so a page keeps the
 * numbers of that moment until another is made. The number helpers are shared by both languages.
 */
#include "platform/help_page.h"

#include <cstdio>

namespace kovalmi::platform {
namespace {

using Kind = HelpLine::Kind;

// The two empty braces leave meaning and pad empty, as for the other one-text lines; only row
// fills them.
HelpLine title(std::string text) { return {Kind::Title, std::move(text), {}, {}}; }
HelpLine heading(std::string text) { return {Kind::Heading, std::move(text), {}, {}}; }
HelpLine row(std::string key, std::string meaning, std::string pad = {}) {
  return {Kind::Row, std::move(key), std::move(meaning), std::move(pad)};
}
HelpLine footer(std::string text) { return {Kind::Footer, std::move(text), {}, {}}; }

// Holds the same rows in the same order as japanese below; a key added to one page has to be added
// to the other as well.
HelpPage english(const MachineFigures* f) {
  HelpPage page = {
      title("PAUSED: how to play"),
      heading("Keys"),
      row("Left  Right", "aim the launcher", "D-pad, left stick"),
      row("X", "launch one coin", "A"),
      row("Z held", "launch coins while held", "right trigger, B held"),
      row("ESC", "save and quit", "Back twice"),
      row("P  H", "pause and this page", "Start"),
      row("M  -  +", "mute, volume down and up", "shoulders: volume"),
      row("L", "English / 日本語"),
      row("F11", "full screen"),
      heading("Operator keys (the machine's service keys)"),
      row("F1  F4  F6", "payout +50, +500, -50"),
      row("F2  F3  F5", "one bonus coin less, a special coin, a slot spin"),
      heading("On the screen"),
      row("PAYOUT", "coins the dispenser still drops into the machine"),
      row("COINS", "coins in your hand; an empty hand gets 500"),
      row("TIME  TO GO", "bonus game: seconds left, coins still to pocket"),
  };
  // Null figures drop the whole section, heading included, rather than showing zeros.
  if (f) {
    page.push_back(heading("This machine"));
    page.push_back(row("coins launched", groupedCount(f->launched)));
    page.push_back(row("back in the tray", groupedCount(f->returned)));
    page.push_back(row("payout ratio", payoutRatio(f->returned, f->launched)));
    page.push_back(row("dropped by the dispenser", groupedCount(f->dispensed)));
    page.push_back(row("lost over the sides", groupedCount(f->lost)));
  }
  page.push_back(footer("Any other key plays on"));
  return page;
}

HelpPage japanese(const MachineFigures* f) {
  HelpPage page = {
      title("ポーズ: 遊び方"),
      heading("キー"),
      row("← →", "発射位置を動かす", "十字キー、左スティック"),
      row("X", "コインを1枚発射", "A"),
      row("Z 押したまま", "押している間、続けて発射", "右トリガー、B 押したまま"),
      row("ESC", "セーブして終了", "Back を2回"),
      row("P  H", "ポーズとこの説明", "Start"),
      row("M  -  +", "消音、音量を下げる・上げる", "L・R ボタン: 音量"),
      row("L", "日本語 / English"),
      row("F11", "全画面"),
      heading("オペレーターキー (機械の調整用)"),
      row("F1  F4  F6", "払い出し +50、+500、-50"),
      row("F2  F3  F5", "ボーナスの残り1枚減、スペシャルコイン、スロット1回"),
      heading("画面の表示"),
      row("払い出し", "ディスペンサーがこれから落とすコイン"),
      row("残り枚数", "手持ちのコイン (なくなると500枚補充)"),
      row("残り時間  あと", "ボーナスゲームの残り (1秒に約1120減る) と残りのコイン"),
  };
  if (f) {
    // Coin counts carry their counter word here; the ratio does not go through this helper.
    const auto coins = [](int64_t n) { return groupedCount(n) + "枚"; };
    page.push_back(heading("この機械の記録"));
    page.push_back(row("発射したコイン", coins(f->launched)));
    page.push_back(row("トレイに戻ったコイン", coins(f->returned)));
    page.push_back(row("払い出し率", payoutRatio(f->returned, f->launched)));
    page.push_back(row("ディスペンサーが落としたコイン", coins(f->dispensed)));
    page.push_back(row("横から落ちたコイン", coins(f->lost)));
  }
  page.push_back(footer("ほかのキーでゲームに戻ります"));
  return page;
}

}  // namespace

HelpPage helpPage(Language language, const MachineFigures* figures) {
  // Any language other than English gets the Japanese page.
  return language == Language::English ? english(figures) : japanese(figures);
}

// Builds the text from the last digit forward: 12345 gives 5, 45, 345, then a comma before the 2
// goes in, and ends as 12,345.
std::string groupedCount(int64_t count) {
  const bool negative = count < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does not
  // fit the signed type.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string digits;
  int placed = 0;
  // The body runs at least once, so that 0 gives "0" and not an empty text.
  do {
    if (placed > 0 && placed % 3 == 0) digits.insert(digits.begin(), ',');
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++placed;
  } while (magnitude > 0);
  return negative ? "-" + digits : digits;
}

std::string payoutRatio(int32_t returned, int32_t launched) {
  if (launched <= 0) return "-";
  char text[32];
  // Starting with 100.0 makes the whole calculation floating point, so nothing overflows or is cut
  // to an integer: 891 of 1000 gives 89.1 %.
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * returned / launched);
  return text;
}

}  // namespace kovalmi::platform
