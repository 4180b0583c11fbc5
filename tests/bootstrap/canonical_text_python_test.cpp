// The canonical text checked against one written by python's json module: members sorted by
// UTF-16 code units, separators "," and ":", no ASCII escaping, and U+0085, U+2028 and U+2029
// escaped as the manifest signer does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "manifest_test_support.h"

namespace Mervalo::Client::RemoteContent {
namespace {

// Lone surrogates become U+FFFD before sorting, because encoding them as UTF-16 would raise an
// error; json.load has already joined proper pairs. Big-endian bytes compare in the same order as
// the code units, which little-endian bytes would not. Opening the output with newline='' stops
// Python from translating line ends.
constexpr char kScript[] = R"PY(
import json, re, sys

def lone(text):
    return re.sub('[\ud800-\udfff]', '\ufffd', text)

def string(text):
    out = json.dumps(lone(text), ensure_ascii=False)
    return out.replace('\x85', '\\u0085').replace('\u2028', '\\u2028').replace('\u2029', '\\u2029')

def write(value):
    if isinstance(value, dict):
        items = sorted(((lone(k), v) for k, v in value.items()),
                       key=lambda item: item[0].encode('utf-16-be'))
        return '{' + ','.join(string(k) + ':' + write(v) for k, v in items) + '}'
    if isinstance(value, list):
        return '[' + ','.join(write(v) for v in value) + ']'
    if isinstance(value, str):
        return string(value)
    return json.dumps(value)

for path in sys.argv[1:]:
    with open(path, encoding='utf-8') as f:
        text = write(json.load(f))
    with open(path + '.py', 'w', encoding='utf-8', newline='') as f:
        f.write(text)
)PY";

TEST(CanonicalText, MatchesPythonsJson) {
  // The first group lies close to canonical form, with small traps such as -0, which becomes 0,
  // and "\/", which becomes "/". The second varies spacing, order, escapes and surrogates.
  const std::vector<std::string> documents = {
      // Already canonical: copied as read, except where the form still differs.
      R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
      "{\"a\":\"\u2028\",\"b\":\"\u0085x\u2029\"}",
      R"({"a":-0,"b":[-0,0,-1]})",
      R"({"a":[],"b":{},"c":""})",
      R"({"b":1,"a":2})",
      R"({"a":"\/","b":"\u00e9"})",
      // Not canonical in other ways.
      " { \"z\" : [ 1 , { \"y\" : 2 , \"x\" : 3 } ] , \"a\" : \"\\t\\n\\u0001\\u001f\" } ",
      R"({"big":123456789012345678901234567890,"neg":-98765432109876543210})",
      R"({"q":"\"\\","ctl":"\b\f\r","del":"\u007f"})",
      "{\"\uE000\":1,\"\U0001F600\":2,\"\uFFFF\":3,\"\u00e9\":4,\"e\":5,\"E\":6,\"\":7}",
      R"({"\ud83d\ude00":"\ud83d\ude00","pair":"\uD834\uDD1E","lone":"\ud800x\udc00"})",
      R"({"k":"\ud800\u0041","nested":[[[{"b":{"d":1,"c":2},"a":[{"y":1,"x":2}]}]]]})",
      "{\"raw\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\",\"esc\":\"caf\\u00e9\"}",
  };
  manifest_test::TempDir dir;
  // The program and script take places 0 and 1, so document i sits at args[i + 2]. Its result gets
  // ".py" added to the full name, as in doc0.json.py, and can't overwrite canonical.py.
  std::vector<std::string> args = {"python3", dir.File("canonical.py")};
  platform::WriteFileDurable(dir.File("canonical.py"), kScript);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    args.push_back(dir.File("doc" + std::to_string(i) + ".json"));
    platform::WriteFileDurable(args.back(), documents[i]);
  }
  const int status = manifest_test::Run(args);
  if (status == -1) GTEST_SKIP() << "python3 could not be started";
  // A script that raises an error exits with a non-zero status, which fails the test instead of
  // skipping it.
  ASSERT_EQ(status, 0);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string expected = platform::ReadFileBytes(args[i + 2] + ".py");
    const platform::JsonTree tree = MervaloJsonCanonicalizer::ParseObject(documents[i]);
    std::string fresh;
    // Writes the same tree a second time through the lower-level writer, so both routes are held
    // to Python's text.
    platform::WriteCanonical(tree.Root(), fresh, false);
    EXPECT_EQ(MervaloJsonCanonicalizer::Canonicalize(tree), expected) << documents[i];
    EXPECT_EQ(fresh, expected) << documents[i];
  }
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
