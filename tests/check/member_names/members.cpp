// Members named by the tree's rule and against it, for the tidy stage's own test
// (tests/check/member_names_test.sh): each member whose line says "finding" is one. A method
// with a leading `_` passes here: scripts/check's methods stage holds it to the design's names.
class Counter {
 public:
  int shown = 0;
  int count() const { return count_ + held_ + bare + wrong + _made_up + shown; }
  int CountAll() const { return count(); }  // finding
  int counted_() const { return count(); }  // finding
  int _recount() const { return count(); }

 protected:
  int held_ = 0;
  int bare = 0;  // finding

 private:
  int count_ = 0;
  int wrong = 0;     // finding
  int _made_up = 0;  // finding
};

// An override keeps the name its base gives.
struct Base {
  virtual ~Base() = default;
  virtual int Total() const = 0;  // finding
};
struct Derived : Base {
  int Total() const override { return 1; }
};

int main() {
  const Counter c;
  return c.count() + c.CountAll() + c.counted_() + c._recount() + Derived{}.Total();
}
