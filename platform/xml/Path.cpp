#include "platform/xml/Path.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xml/Internal.h"

namespace platform::xml {
namespace {

struct Predicate {
  enum class Kind { kHas, kEquals, kPosition };
  Kind kind = Kind::kHas;
  std::string_view name;
  std::string_view value;
  uint32_t position = 0;
};

struct Step {
  enum class Kind { kName, kAny, kSelf };
  Kind kind = Kind::kName;
  std::string_view name;
  size_t firstPredicate = 0;  // predicates [firstPredicate, endPredicate)
  size_t endPredicate = 0;
};

struct ParsedPath {
  bool absolute = false;
  std::vector<Step> steps;
  std::vector<Predicate> predicates;
};

class PathParser {
 public:
  explicit PathParser(std::string_view path) : path_(path) {}

  // Empty reason on success.
  std::string Parse(ParsedPath& out) {
    if (path_.empty()) return Fail("empty path");
    if (path_[0] == '/') {
      out.absolute = true;
      ++pos_;
      if (pos_ == path_.size()) return {};  // "/" is the document node
    }
    for (;;) {
      std::string reason = ParseStep(out);
      if (!reason.empty()) return reason;
      if (pos_ == path_.size()) return {};
      if (path_[pos_] != '/') return Fail("expected '/' or '['");
      ++pos_;
      if (pos_ == path_.size()) return Fail("path ends with '/'");
    }
  }

  size_t Column() const { return pos_ + 1; }

 private:
  static std::string Fail(std::string reason) { return reason; }

  bool AtEnd() const { return pos_ >= path_.size(); }
  char Peek() const { return AtEnd() ? '\0' : path_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && (path_[pos_] == ' ' || path_[pos_] == '\t')) ++pos_;
  }

  std::string_view ReadName() {
    const size_t start = pos_;
    if (AtEnd() || !IsNameStartByte(static_cast<unsigned char>(path_[pos_]))) return {};
    while (!AtEnd() && IsNameByte(static_cast<unsigned char>(path_[pos_]))) ++pos_;
    return path_.substr(start, pos_ - start);
  }

  std::string ParseStep(ParsedPath& out) {
    Step step;
    const char c = Peek();
    if (c == '/') return Fail("'//' is not supported");
    if (c == '*') {
      step.kind = Step::Kind::kAny;
      ++pos_;
    } else if (c == '.') {
      if (pos_ + 1 < path_.size() && path_[pos_ + 1] == '.') return Fail("'..' is not supported");
      step.kind = Step::Kind::kSelf;
      ++pos_;
    } else {
      step.name = ReadName();
      if (step.name.empty()) return Fail("expected an element name, '*' or '.'");
      if (Peek() == '(') return Fail("functions and node tests are not supported");
      // ':' is a name character (prefixed names), so an axis reads as a name.
      if (step.name.find("::") != std::string_view::npos) return Fail("axes are not supported");
    }
    step.firstPredicate = out.predicates.size();
    while (Peek() == '[') {
      if (step.kind == Step::Kind::kSelf) return Fail("'.' takes no predicate");
      ++pos_;
      std::string reason = ParsePredicate(out);
      if (!reason.empty()) return reason;
    }
    step.endPredicate = out.predicates.size();
    out.steps.push_back(step);
    return {};
  }

  std::string ParsePredicate(ParsedPath& out) {
    Predicate predicate;
    SkipBlanks();
    if (Peek() == '@') {
      ++pos_;
      predicate.name = ReadName();
      if (predicate.name.empty()) return Fail("expected an attribute name after '@'");
      SkipBlanks();
      if (Peek() == '=') {
        ++pos_;
        SkipBlanks();
        const char quote = Peek();
        if (quote != '\'' && quote != '"') return Fail("expected a quoted value after '='");
        const size_t close = path_.find(quote, pos_ + 1);
        if (close == std::string_view::npos) return Fail("unterminated quoted value");
        predicate.kind = Predicate::Kind::kEquals;
        predicate.value = path_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        SkipBlanks();
      } else {
        predicate.kind = Predicate::Kind::kHas;
      }
    } else if (Peek() >= '0' && Peek() <= '9') {
      uint64_t n = 0;
      while (Peek() >= '0' && Peek() <= '9') {
        n = n * 10 + static_cast<uint64_t>(Peek() - '0');
        if (n > UINT32_MAX) return Fail("position out of range");
        ++pos_;
      }
      // [0] is valid XPath that can never match; refuse it as the mistake it is.
      if (n == 0) return Fail("positions start at 1");
      predicate.kind = Predicate::Kind::kPosition;
      predicate.position = static_cast<uint32_t>(n);
      SkipBlanks();
    } else {
      return Fail("only [@name], [@name='value'] and [number] predicates are supported");
    }
    if (Peek() != ']') return Fail("expected ']'");
    ++pos_;
    out.predicates.push_back(predicate);
    return {};
  }

  std::string_view path_;
  size_t pos_ = 0;
};

// Depth-first search over the steps, one level per step. Every result sits
// the same number of levels below the start, so the order in which a
// depth-first walk over children meets them is document order: the first
// hit is the first match, also when matches hang under different parents.
class Selector {
 public:
  Selector(const ParsedPath& path) : path_(path) {
    levels_.resize(path.steps.size());
    counters_.resize(path.predicates.size());
  }

  pugi::xml_node Run(pugi::xml_node context, std::vector<Node>* all) {
    if (path_.steps.empty()) {
      if (all != nullptr) all->push_back(NodeAccess::Make(context));
      return context;
    }
    const size_t last = path_.steps.size() - 1;
    Begin(0, context);
    size_t level = 0;
    pugi::xml_node first;
    for (;;) {
      const pugi::xml_node candidate = Next(level);
      if (!candidate) {
        if (level == 0) return first;
        --level;
        continue;
      }
      if (level == last) {
        if (all == nullptr) return candidate;
        if (!first) first = candidate;
        all->push_back(NodeAccess::Make(candidate));
        continue;
      }
      Begin(level + 1, candidate);
      ++level;
    }
  }

 private:
  struct Level {
    pugi::xml_node parent;
    pugi::xml_node cursor;
    bool started = false;
  };

  void Begin(size_t level, pugi::xml_node parent) {
    Level& l = levels_[level];
    l.parent = parent;
    l.cursor = pugi::xml_node();
    l.started = false;
    const Step& step = path_.steps[level];
    for (size_t i = step.firstPredicate; i < step.endPredicate; ++i) counters_[i] = 0;
  }

  pugi::xml_node Next(size_t level) {
    Level& l = levels_[level];
    const Step& step = path_.steps[level];
    if (step.kind == Step::Kind::kSelf) {
      if (l.started) return pugi::xml_node();
      l.started = true;
      return l.parent;
    }
    for (;;) {
      l.cursor = l.started ? l.cursor.next_sibling() : l.parent.first_child();
      l.started = true;
      if (!l.cursor) return pugi::xml_node();
      if (l.cursor.type() != pugi::node_element) continue;
      if (step.kind == Step::Kind::kName && !TextEquals(l.cursor.name(), step.name)) continue;
      if (Passes(l.cursor, step)) return l.cursor;
    }
  }

  bool Passes(pugi::xml_node element, const Step& step) {
    for (size_t i = step.firstPredicate; i < step.endPredicate; ++i) {
      const Predicate& p = path_.predicates[i];
      switch (p.kind) {
        case Predicate::Kind::kHas:
          if (!FindAttribute(element, p.name)) return false;
          break;
        case Predicate::Kind::kEquals: {
          const pugi::xml_attribute a = FindAttribute(element, p.name);
          if (!a || !TextEquals(a.value(), p.value)) return false;
          break;
        }
        case Predicate::Kind::kPosition:
          if (++counters_[i] != p.position) return false;
          break;
      }
    }
    return true;
  }

  const ParsedPath& path_;
  std::vector<Level> levels_;
  std::vector<uint32_t> counters_;
};

}  // namespace

XmlStatus CheckPath(std::string_view path) {
  ParsedPath parsed;
  PathParser parser(path);
  std::string reason = parser.Parse(parsed);
  if (reason.empty()) return {};
  XmlStatus status;
  status.error = XmlError::kInvalidArgument;
  status.reason = std::move(reason);
  status.line = 1;
  status.column = static_cast<int32_t>(parser.Column());
  status.sourceLine = std::string(path.substr(0, XmlStatus::kMaxSourceLine));
  return status;
}

pugi::xml_node SelectPath(pugi::xml_node start, std::string_view path, std::vector<Node>* all) {
  if (!start) return pugi::xml_node();
  ParsedPath parsed;
  PathParser parser(path);
  if (!parser.Parse(parsed).empty()) return pugi::xml_node();
  const pugi::xml_node context = parsed.absolute ? start.root() : start;
  Selector selector(parsed);
  return selector.Run(context, all);
}

}  // namespace platform::xml
