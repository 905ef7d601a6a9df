// Members named by the tree's rule and against it, for the tidy stage's own test
// (tests/check/member_names_test.sh): each member whose line says "finding" is one.
class Counter {
 public:
  int shown = 0;
  int count() const { return count_ + held_ + bare + wrong + _made_up + shown; }

 protected:
  int held_ = 0;
  int bare = 0;  // finding

 private:
  int count_ = 0;
  int wrong = 0;     // finding
  int _made_up = 0;  // finding
};

int main() {
  return Counter{}.count();
}
