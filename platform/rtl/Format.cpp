// Format: the class library's %[index:][-][width][.prec]type directives.
#include "platform/rtl/Format.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace detail {
String FloatArgText(long double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
String CurrArgText(Currency value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
}  // namespace detail

namespace {

[[noreturn]] void Invalid(const String& fmt) {
  throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

bool IsInteger(const TFormatArg& a) {
  return a.kind == TFormatArg::Kind::Int || a.kind == TFormatArg::Kind::Int64 || a.kind == TFormatArg::Kind::UInt64;
}

// Precision counts digits only, so the zeros go in before the sign is added: -5 with precision 3
// gives -005.
String Decimal(uint64_t mag, bool neg, int prec) {
  String digits = std::to_string(mag);
  if (prec > 0 && static_cast<int>(digits.size()) < prec) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

}  // namespace

String Format(const String& fmt, std::initializer_list<TFormatArg> args) {
  return Format(fmt, args.begin(), args.size());
}

String Format(const String& fmt, const TFormatArg* args, size_t count) {
  const TFormatSettings& fs = FormatSettings();
  String out;
  size_t argIndex = 0;
  const size_t n = fmt.size();
  size_t i = 0;

  // Reading moves argIndex on, so values, '*' widths and '*' precisions all draw from one running
  // sequence; running past the end throws.
  auto nextArg = [&]() -> const TFormatArg& {
    if (argIndex >= count) Invalid(fmt);
    return args[argIndex++];
  };
  // A number or '*' (taken from the arguments); -1 when absent.
  auto readNumber = [&]() -> int {
    if (i < n && fmt[i] == '*') {
      ++i;
      const TFormatArg& a = nextArg();
      if (!IsInteger(a)) Invalid(fmt);
      // A negative argument counts as absent, so it pads nothing as a width and becomes 0 as a
      // precision.
      return a.i < 0 ? -1 : (a.i > 1000000 ? 1000000 : static_cast<int>(a.i));
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
    int v = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      // Once v has reached 1000000, further digits are consumed but dropped, which keeps v below
      // 10000000 and clear of int overflow.
      if (v < 1000000) v = v * 10 + (fmt[i] - '0');
      ++i;
    }
    return v;
  };

  while (i < n) {
    const char c = fmt[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= n) Invalid(fmt);
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Index: a number or '*' followed by ':'.
    {
      // Digits may be an index or a width, and only a ':' after them tells which. For %5d the 5 is
      // read, no ':' follows, and both positions are put back so that the width read below sees it
      // again. argIndex has to go back too, since a '*' has already taken an argument.
      const size_t save = i;
      const size_t saveArg = argIndex;
      const int idx = readNumber();
      if (i < n && fmt[i] == ':') {
        ++i;
        // Later directives go on from here: "%1:s %s" prints arguments 1 and 2, counted from 0. A
        // bare ':' restarts at 0.
        argIndex = idx < 0 ? 0 : static_cast<size_t>(idx);
      } else {
        i = save;
        argIndex = saveArg;
      }
    }
    bool left = false;
    if (i < n && fmt[i] == '-') {
      left = true;
      ++i;
    }
    const int width = readNumber();
    int prec = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      prec = readNumber();
      // A '.' without digits means precision 0, not the default that -1 selects below.
      if (prec < 0) prec = 0;
    }
    if (i >= n) Invalid(fmt);
    const char type = UpCase(fmt[i++]);
    String text;
    switch (type) {
      case 'D':
      case 'U':
      case 'X': {
        const TFormatArg& a = nextArg();
        if (!IsInteger(a)) Invalid(fmt);
        if (type == 'X') {
          uint64_t v = a.kind == TFormatArg::Kind::UInt64 ? a.u : static_cast<uint64_t>(a.i);
          // i is sign-extended, so a 32-bit -1 has all 64 bits set here; the mask leaves FFFFFFFF.
          if (a.kind == TFormatArg::Kind::Int) v &= 0xFFFFFFFFull;
          text = IntToHex(v, prec < 0 ? 0 : prec);
        } else if (type == 'U') {
          uint64_t v = a.kind == TFormatArg::Kind::UInt64 ? a.u : static_cast<uint64_t>(a.i);
          if (a.kind == TFormatArg::Kind::Int) v &= 0xFFFFFFFFull;
          text = Decimal(v, false, prec);
        } else if (a.kind == TFormatArg::Kind::UInt64) {
          text = Decimal(a.u, false, prec);
        } else {
          const bool neg = a.i < 0;
          // Negating in unsigned arithmetic also gives the right magnitude for the lowest int64_t,
          // whose negation does not fit the signed type.
          text = Decimal(neg ? 0ull - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i), neg, prec);
        }
        break;
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        const TFormatArg& a = nextArg();
        if (a.kind != TFormatArg::Kind::Float && a.kind != TFormatArg::Kind::Curr) Invalid(fmt);
        TFloatFormat ff = ffGeneral;
        int precision = 15;
        int digits = 0;
        switch (type) {
          case 'E':
            ff = ffExponent;
            precision = prec < 0 ? 15 : (prec > 18 ? 18 : prec);
            digits = 3;
            break;
          case 'F':
          case 'N':
            ff = type == 'F' ? ffFixed : ffNumber;
            precision = 18;
            digits = prec < 0 ? 2 : (prec > 18 ? 18 : prec);
            break;
          case 'G':
            ff = ffGeneral;
            precision = prec < 0 ? 15 : (prec > 18 ? 18 : prec);
            digits = 3;
            break;
          default:
            ff = ffCurrency;
            precision = 18;
            digits = prec < 0 ? fs.CurrencyDecimals : (prec > 18 ? 18 : prec);
            break;
        }
        // %.0e and %.0g arrive here with 0 and are raised to one digit.
        if (precision < 1) precision = 1;
        // Currency is handed on as its scaled integer, without a detour through floating point. F,
        // N and M pass 19, the most decimal digits an int64_t can have; E and G pass the precision
        // worked out above.
        text = a.kind == TFormatArg::Kind::Curr
                   ? detail::CurrArgText(Currency::FromScaled(a.curr), ff, type == 'E' || type == 'G' ? precision : 19,
                                         digits, fs)
                   : detail::FloatArgText(a.f, ff, precision, digits, fs);
        break;
      }
      case 'P': {
        const TFormatArg& a = nextArg();
        if (a.kind != TFormatArg::Kind::Ptr) Invalid(fmt);
        text = IntToHex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a.p)), static_cast<int>(sizeof(void*) * 2));
        break;
      }
      case 'S': {
        const TFormatArg& a = nextArg();
        if (a.kind != TFormatArg::Kind::Str) Invalid(fmt);
        text.assign(a.s.data(), a.s.size());
        // Precision is a maximum length here: %.3s of abcdef gives abc.
        if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
        break;
      }
      default:
        Invalid(fmt);
    }
    // Width is a minimum: 42 gets three spaces in front under %5d and behind under %-5d, while
    // longer text stays whole.
    if (width > 0 && static_cast<int>(text.size()) < width) {
      const String pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}
