/*
 * Exercises the store of saved login tokens, a JSON file that maps account keys to protected
 * tokens and also remembers the last account used. A process-wide scope prefixes the keys, so the
 * same account name can hold one token per server. The tests go through the public calls and then
 * inspect the file itself for key names, member order, escapes and permissions. They also place
 * damaged, older or unwritable files at the store path and expect reads to give nothing and writes
 * to fail without throwing.
 */
#include "client/net/tokens.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/platform/protect.h"
#include "core/files.h"
#include "core/text.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::tokens {
namespace {

// The scope is shared by the whole process, so it is cleared before and after each test. The
// `user` member gives each test its own folder, which exists before SetUp runs.
class Tokens : public ::testing::Test {
 protected:
  void SetUp() override { set_scope(""); }
  void TearDown() override { set_scope(""); }

  // The path is worked out on each call, so these helpers follow a KS2_TOKEN_STORE set in the
  // middle of a test.
  fs::path store() const { return store_path(); }
  core::Json file() const { return core::read_json_file(store()); }
  std::string bytes() const { return core::read_file(store()); }
  // The folder does not exist until the first save, so it has to be made before a file can be
  // planted.
  void put(const std::string& text) const {
    fs::create_directories(store().parent_path());
    core::write_atomic(store(), text);
  }
  // Returns the keys in file order, which lets tests check placement as well as presence. The
  // document is held in a local because the iterators point into it.
  std::vector<std::string> members() const {
    std::vector<std::string> out;
    const core::Json doc = file();
    for (auto it = doc.begin(); it != doc.end(); ++it) out.push_back(it.key());
    return out;
  }
  // Builds a stored value by hand, independently of save(). Base64 needs 4 characters for every 3
  // bytes begun, plus one for the NUL that EVP_EncodeBlock appends: 10 bytes need 16 + 1. The
  // returned length leaves the NUL out, so the resize cuts it off.
  static std::string sealed(std::string_view token) {
    std::string blob = platform::protect(token);
    std::string out(4 * ((blob.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
    out.resize(static_cast<std::size_t>(n));
    return std::string(PROTECTED_PREFIX) + out;
  }

  test::IsolatedUser user;
};

TEST_F(Tokens, StoreIsInTheUserFolderUnlessTheEnvironmentMovesIt) {
  EXPECT_EQ(store_path(), user.tree() / "data" / "tokens.json");
  {
    test::ScopedEnv env("KS2_TOKEN_STORE", "");
    EXPECT_EQ(store_path(), user.tree() / "data" / "tokens.json");
  }
  test::ScopedEnv env("KS2_TOKEN_STORE", (user.dir() / "elsewhere.json").string());
  EXPECT_EQ(store_path(), user.dir() / "elsewhere.json");
}

TEST_F(Tokens, NoFileMeansNothingSavedAndReadsWriteNothing) {
  EXPECT_EQ(get("alice"), std::nullopt);
  EXPECT_EQ(last_account(), "");
  // Forgetting from a store that does not exist, or saving an empty token, must create neither the
  // file nor its folder.
  forget("alice");
  forget_last();
  save("alice", "");
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_FALSE(fs::exists(store().parent_path()));

  save("alice", "t1");
  EXPECT_TRUE(fs::exists(store()));
  EXPECT_EQ(get("alice"), "t1");
  fs::remove_all(store().parent_path());
  // The folder was just removed, so set_last has to create it again by itself.
  set_last("alice");
  EXPECT_EQ(last_account(), "alice");
}

TEST_F(Tokens, NamesAreTrimmedAndLowerCasedInKeysOnly) {
  save("  Alice \t", "tok");
  EXPECT_EQ(get("ALICE"), "tok");
  EXPECT_EQ(members(), std::vector<std::string>{"alice"});
  set_last("  Alice ");
  // The remembered account is trimmed but keeps its capitals; only keys are lower-cased.
  EXPECT_EQ(last_account(), "Alice");
  EXPECT_EQ(file()["_last"], "Alice");
  save("ALICE", "tok2");  // replaces
  EXPECT_EQ(get("alice"), "tok2");
  EXPECT_EQ(members(), (std::vector<std::string>{"alice", "_last"}));
}

TEST_F(Tokens, ScopeKeepsServersApart) {
  set_scope("alpha");
  save("Alice", "a-token");
  set_last("Alice");
  EXPECT_EQ(members(), (std::vector<std::string>{"alpha:alice", "alpha:_last"}));
  set_scope("beta");
  EXPECT_EQ(get("alice"), std::nullopt);
  EXPECT_EQ(last_account(), "");
  set_scope("");
  // The empty scope is a scope of its own and does not see entries saved under "alpha".
  EXPECT_EQ(get("alice"), std::nullopt);
  save("alice", "plain-scope");
  set_last("Bob");
  EXPECT_EQ(members(), (std::vector<std::string>{"alpha:alice", "alpha:_last", "alice", "_last"}));
  set_scope("alpha");
  EXPECT_EQ(get("alice"), "a-token");
  EXPECT_EQ(last_account(), "Alice");
  forget("alice");
  forget_last();
  EXPECT_EQ(members(), (std::vector<std::string>{"alice", "_last"}));
}

TEST_F(Tokens, TokensAreStoredProtectedInAPrivateFile) {
  save("alice", "s3cret-token");
  std::string text = bytes();
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  std::string value = file()["alice"].get<std::string>();
  ASSERT_TRUE(core::text::starts_with(value, "enc1:"));
  // Skips the five characters of "enc1:".
  std::string b64 = value.substr(5);
  std::string blob(b64.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(blob.data()),
                          reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  ASSERT_GT(n, 0);
  // EVP_DecodeBlock counts padding as real zero bytes, so its result is a multiple of 3. Eight
  // characters ending in "==" report 6 bytes of which 4 are real, and the surplus must go before
  // the blob can be opened.
  blob.resize(static_cast<std::size_t>(n) -
              static_cast<std::size_t>(std::count(b64.begin(), b64.end(), '=')));
  EXPECT_EQ(platform::unprotect(blob), "s3cret-token");

  struct stat st {};
  ASSERT_EQ(::stat(store().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another user's key opens nothing: the token counts as not saved.
  fs::remove(platform::protect_key_path());
  EXPECT_EQ(get("alice"), std::nullopt);
}

TEST_F(Tokens, StoredValuesThatAreNotTokensReadAsNothing) {
  struct Case {
    const char* name;
    core::Json value;
    std::optional<std::string> want;
  };
  const std::string good = sealed("opened");
  // A string without the prefix is returned as it stands. With the prefix, the rest must be
  // strict, padded base64 that opens to a non-empty token; anything else reads as not saved. The
  // tampered case swaps the last four characters for "AAAA", or for "BBBB" if they already were
  // "AAAA", so the value is certain to differ.
  const Case cases[] = {
      {"plain value of an older file", "plain-token", "plain-token"},
      {"protected", good, "opened"},
      {"empty", "", std::nullopt},
      {"protected empty token", sealed(""), std::nullopt},
      {"prefix only", "enc1:", std::nullopt},
      {"not base64", "enc1:!!!!", std::nullopt},
      {"base64 with a line break", "enc1:" + good.substr(5, 8) + "\n" + good.substr(13), std::nullopt},
      {"unpadded base64", "enc1:QUJD", std::nullopt},
      {"base64 of a short blob", "enc1:QUJDRA==", std::nullopt},
      {"tampered",
       good.substr(0, good.size() - 4) + (good.substr(good.size() - 4) == "AAAA" ? "BBBB" : "AAAA"),
       std::nullopt},
      {"number", 42, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"object", core::Json::object({{"t", "x"}}), std::nullopt},
  };
  for (const Case& c : cases) {
    put(core::dump_json(core::Json{{"alice", c.value}}));
    EXPECT_EQ(get("alice"), c.want) << c.name;
  }
  // A last-account entry that is not a string reads as no account.
  put(R"({"_last": 7})");
  EXPECT_EQ(last_account(), "");
}

TEST_F(Tokens, UnreadableFilesReadAsEmptyAndAreReplacedOnSave) {
  // Valid JSON is not enough: the top level must be an object. A leading byte order mark or
  // invalid UTF-8 also makes the whole file unreadable.
  const char* damaged[] = {
      "{not json", "[\"alice\"]", "\"text\"", "\xef\xbb\xbf{\"alice\": \"t\"}", "{\"alice\": \"\xff\xfe\"}",
      ""};
  for (const char* text : damaged) {
    put(text);
    EXPECT_EQ(get("alice"), std::nullopt) << text;
    EXPECT_EQ(last_account(), "") << text;
    save("bob", "b");
    // Saving over a damaged file starts from an empty store, so nothing of the old content is left
    // beside the new entry.
    EXPECT_EQ(members(), std::vector<std::string>{"bob"}) << text;
  }
  fs::remove(store());
  fs::create_directories(store());  // a folder where the file goes
  EXPECT_EQ(get("alice"), std::nullopt);
  // The write cannot replace a folder, and the failure does not reach the caller.
  save("alice", "t");
  EXPECT_EQ(get("alice"), std::nullopt);
}

TEST_F(Tokens, FileFormatKeepsOrderIndentAndAsciiEscapes) {
  // "zed" comes before "amy" on purpose: a store that sorted its keys would fail the order check
  // below.
  put("{\"zed\": \"z\", \"amy\": \"a\"}");
  save("bob", "b");   // new member last
  save("zed", "z2");  // replaced in place
  set_last(" Zo\xc3\xab ");
  EXPECT_EQ(members(), (std::vector<std::string>{"zed", "amy", "bob", "_last"}));
  std::string text = bytes();
  EXPECT_TRUE(core::text::starts_with(text, "{\n  \"zed\": \"enc1:")) << text;
  EXPECT_NE(text.find("\n  \"_last\": \"Zo\\u00eb\"\n}"), std::string::npos) << text;
  EXPECT_EQ(last_account(), "Zo\xc3\xab");
  // An unprotected entry stays readable after other entries have caused the file to be rewritten.
  EXPECT_EQ(get("amy"), "a");
}

TEST_F(Tokens, ForgetWritesOnlyWhenSomethingIsDropped) {
  const std::string compact = R"({"alice":"t","_last":"Alice"})";
  put(compact);
  forget("bob");
  set_scope("alpha");
  // Under "alpha" this looks for "alpha:_last", which is absent; the plain "_last" in the file
  // must not be taken for it.
  forget_last();
  EXPECT_EQ(bytes(), compact);  // untouched: a write would have re-indented it
  set_scope("");
  forget("ALICE");
  EXPECT_EQ(members(), std::vector<std::string>{"_last"});
  forget_last();
  // Dropping the last entry leaves an empty object in the file and does not delete it.
  EXPECT_EQ(members(), std::vector<std::string>{});
}

TEST_F(Tokens, FailedWritesAreDroppedQuietly) {
  // The parent of this path is a regular file, so the folder cannot be created and every write
  // must fail.
  test::ScopedEnv env("KS2_TOKEN_STORE", (user.dir() / "blocker" / "tokens.json").string());
  user.dir().write("blocker", "a file where the folder goes");
  save("alice", "t");
  set_last("alice");
  EXPECT_EQ(get("alice"), std::nullopt);
  EXPECT_EQ(last_account(), "");
}

TEST_F(Tokens, ReadOnlyFolderKeepsWhatItHeld) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes into read-only folders";
  }
  save("bob", "b");
  // An atomic write puts a new file into the folder, so taking away write permission on the folder
  // is enough to make it fail. The existing file remains whole, and bob's token with it.
  fs::permissions(store().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  save("alice", "t");
  EXPECT_EQ(get("alice"), std::nullopt);
  EXPECT_EQ(get("bob"), "b");
  // Deleting entries needs write permission on their folder, so it is given back before the
  // temporary tree goes.
  fs::permissions(store().parent_path(), fs::perms::owner_all);
}

TEST_F(Tokens, WritesUseNoFixedTemporaryName) {
  for (const char* name : {"tokens.json", "store"}) {
    test::TempDir place;
    test::ScopedEnv env("KS2_TOKEN_STORE", (place / name).string());
    // Leftovers (or a planted link) at the old fixed names are never written through.
    place.write("tokens.json.tmp", "leftover");
    place.write("store.json.tmp", "leftover");
    save("alice", "t");
    set_last("alice");
    EXPECT_EQ(get("alice"), "t") << name;
    EXPECT_EQ(core::read_file(place / "tokens.json.tmp"), "leftover");
    EXPECT_EQ(core::read_file(place / "store.json.tmp"), "leftover");
    // Three entries are the two leftovers and the store. A temporary file left behind by either
    // write would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(place.path()), fs::directory_iterator()), 3) << name;
  }
}

TEST_F(Tokens, KeysEscapeWhatWouldCollide) {
  struct Case {
    const char* scope;
    const char* account;
    const char* key;
  };
  // A ":" inside a name becomes %3a, "%" becomes %25, and a leading "_" becomes %5f, while an
  // underscore further in is kept. A bare ":" in a key therefore only separates scope from
  // account. "%" needs its own escape, or the accounts "%3a" and ":" would end up with the same
  // key.
  const Case cases[] = {
      {"", " Alice ", "alice"},
      {"alpha", "Alice", "alpha:alice"},
      {"", "alpha:bob", "alpha%3abob"},
      {"", "_last", "%5flast"},
      {"alpha", "_last", "alpha:%5flast"},
      {"", "a_b", "a_b"},
      {"", "100%", "100%25"},
      {"a:b", "c", "a%3ab:c"},
      {"_s", "x", "%5fs:x"},
  };
  for (const Case& c : cases) {
    set_scope(c.scope);
    EXPECT_EQ(_key(c.account), c.key) << c.scope << " / " << c.account;
  }
  set_scope("");
  // The underscore of the last-account entry is not escaped, which sets it apart from an account
  // called "_last", stored as "%5flast". A scope in front is escaped as usual.
  EXPECT_EQ(_last_key(), "_last");
  set_scope("alpha");
  EXPECT_EQ(_last_key(), "alpha:_last");
  set_scope("a:b");
  EXPECT_EQ(_last_key(), "a%3ab:_last");
}

TEST_F(Tokens, AccountsThatUsedToCollideStayApart) {
  // Each pair shared one key before.
  struct Pair {
    const char* scope1;
    const char* account1;
    const char* scope2;
    const char* account2;
  };
  // Joined without escapes, the second pair would give "a:b:c" twice. Escaped, the keys are
  // "a:b%3ac" and "a%3ab:c".
  const Pair pairs[] = {
      {"", "alpha:bob", "alpha", "bob"},
      {"a", "b:c", "a:b", "c"},
      {"", "%3a", "", ":"},
  };
  for (const Pair& p : pairs) {
    fs::remove(store());
    set_scope(p.scope1);
    save(p.account1, "first");
    set_scope(p.scope2);
    // The first token is already saved here, so a shared key would show up as a hit before the
    // second save.
    EXPECT_EQ(get(p.account2), std::nullopt) << p.account2;
    save(p.account2, "second");
    set_scope(p.scope1);
    EXPECT_EQ(get(p.account1), "first") << p.account1;
    forget(p.account1);
    set_scope(p.scope2);
    EXPECT_EQ(get(p.account2), "second") << p.account2;
  }
  // An account named like the last-account entry.
  for (const char* scope : {"", "alpha"}) {
    fs::remove(store());
    set_scope(scope);
    save("_last", "tok");
    set_last("Carol");
    // The name is lower-cased before it is escaped, so "_LAST" finds the token saved for "_last".
    EXPECT_EQ(get("_LAST"), "tok") << scope;
    EXPECT_EQ(last_account(), "Carol") << scope;
    forget_last();
    EXPECT_EQ(get("_last"), "tok") << scope;
    set_last("Dave");
    forget("_last");
    EXPECT_EQ(last_account(), "Dave") << scope;
  }
}

TEST_F(Tokens, OlderFilesAreStillRead) {
  // Entries an older version wrote under keys that now read differently.
  put(R"({"_bob": "t-bob", "a:b:_last": "Ann", "alpha:bob": "t-alpha-bob", "_last": "Carol",
          "x:%41": "t-pct"})");
  // The current key would be "%5fbob", which is absent, so the lookup falls back to the unescaped
  // "_bob".
  EXPECT_EQ(get("_bob"), "t-bob");
  set_scope("x");
  EXPECT_EQ(get("%41"), "t-pct");
  set_scope("a:b");
  EXPECT_EQ(last_account(), "Ann");
  // A key that is another entry's current key belongs to that entry.
  set_scope("");
  // Unescaped, this account's key would be "alpha:bob", but that is the current key of bob in
  // scope "alpha". The fallback must not hand over his token, nor take the last-account entry for
  // an account called "_last".
  EXPECT_EQ(get("alpha:bob"), std::nullopt);
  EXPECT_EQ(get("_last"), std::nullopt);
  EXPECT_EQ(last_account(), "Carol");
  set_scope("alpha");
  EXPECT_EQ(get("bob"), "t-alpha-bob");

  // Writing an entry replaces its older key.
  set_scope("");
  save("_bob", "t-bob-2");
  set_scope("a:b");
  set_last("Ann2");
  set_scope("x");
  // The entry exists only under its older key, so forgetting must remove that one as well.
  forget("%41");
  // The two rewritten entries move to the end under their new keys, and their older keys are gone.
  // Entries whose keys were already current keep their places.
  EXPECT_EQ(members(), (std::vector<std::string>{"alpha:bob", "_last", "%5fbob", "a%3ab:_last"}));
  set_scope("");
  EXPECT_EQ(get("_bob"), "t-bob-2");
  set_scope("a:b");
  EXPECT_EQ(last_account(), "Ann2");
  forget_last();
  EXPECT_EQ(members(), (std::vector<std::string>{"alpha:bob", "_last", "%5fbob"}));
}

}  // namespace
}  // namespace ks2::client::net::tokens
