// A client class beside the rule's fixture (tests/check/member_names_test.sh): a name the
// design gives with a leading underscore, listed in client/.clang-tidy, keeps it; another does
// not.
class Loader {
 public:
  int count() const { return _archives + frames_ + _not_given; }

 private:
  int _archives = 0;
  int frames_ = 0;
  int _not_given = 0;  // finding
};

int loaded() {
  return Loader{}.count();
}
