/*
 * Turns a timestamp into a UTC instant in whole seconds, with the fraction and the written offset
 * kept beside it. One cursor moves left to right over the text, so the date, time, fraction and
 * offset are consumed in the order they are written. The first mismatch returns an error, and the
 * date and clock values are range-checked once the whole text has been consumed.
 */
#include "updates/rfc3339.h"

#include <string>

namespace ruvo::updates {
namespace {

// Borrows the text, which must outlive the reader. A failed `literal` leaves the cursor where it
// was, so it can probe for an optional part; a failed `digits` may already have consumed some
// digits.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  // The '\0' given at the end matches no separator, digit or zone letter, so callers can compare
  // it without testing for the end first.
  char peek() const { return at_end() ? '\0' : text_[position_]; }
  void skip() { ++position_; }

  // Exactly `count` digits.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end() || peek() < '0' || peek() > '9') return false;
      value = value * 10 + (peek() - '0');
      skip();
    }
    return true;
  }
  bool literal(char c) {
    if (at_end() || peek() != c) return false;
    skip();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

Error invalid(std::string_view why) { return failure(std::string(why)); }

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') ||
      !in.digits(2, day)) {
    return invalid("input is not a full date (YYYY-MM-DD)");
  }
  const char separator = in.peek();
  if (separator != 'T' && separator != 't' && separator != ' ') {
    return invalid("expected 'T' between date and time");
  }
  in.skip();
  if (!in.digits(2, hour) || !in.literal(':') || !in.digits(2, minute) || !in.literal(':') ||
      !in.digits(2, second)) {
    return invalid("input is not a full time (HH:MM:SS)");
  }

  std::chrono::nanoseconds fraction{0};
  if (in.literal('.')) {
    long long nanos = 0;
    int count = 0;
    while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9') {
      // Digits past the ninth are consumed but dropped, so the fraction is cut rather than rounded
      // and stays below one second.
      if (count < 9) nanos = nanos * 10 + (in.peek() - '0');
      ++count;
      in.skip();
    }
    if (count == 0) return invalid("expected digits after the decimal point");
    // Scales a short fraction to nanoseconds: ".5" gives 5 with a count of 1, and eight
    // multiplications make it 500,000,000.
    for (int i = count; i < 9; ++i) nanos *= 10;
    fraction = std::chrono::nanoseconds(nanos);
  }

  std::chrono::minutes offset{0};
  const char zone = in.peek();
  if (zone == 'Z' || zone == 'z') {
    in.skip();
  } else if (zone == '+' || zone == '-') {
    in.skip();
    int offset_hours = 0, offset_minutes = 0;
    if (!in.digits(2, offset_hours) || !in.literal(':') || !in.digits(2, offset_minutes)) {
      return invalid("invalid UTC offset (expected +HH:MM or -HH:MM)");
    }
    if (offset_hours > 23 || offset_minutes > 59) return invalid("UTC offset out of range");
    offset = std::chrono::minutes(offset_hours * 60 + offset_minutes);
    // The sign covers hours and minutes together: "-05:30" is 330 minutes, then -330.
    if (zone == '-') offset = -offset;
  } else {
    return invalid("premature end of input: a UTC offset (Z or +HH:MM) is required");
  }
  if (!in.at_end()) return invalid("trailing input");

  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // Catches days the month lacks, such as 30 February, before the conversion to `sys_days` below.
  if (!date.ok()) return invalid("input is out of range");
  // 60 is a leap second, which the instant folds into the next minute.
  if (hour > 23 || minute > 59 || second > 60) return invalid("input is out of range");

  DateTime result;
  // Local time minus the offset is UTC: 14:00:00+02:00 loses 120 minutes and becomes 12:00:00.
  result.utc = std::chrono::sys_days(date) + std::chrono::hours(hour) +
               std::chrono::minutes(minute) + std::chrono::seconds(second) - offset;
  result.fraction = fraction;
  result.offset = offset;
  return result;
}

}  // namespace ruvo::updates
