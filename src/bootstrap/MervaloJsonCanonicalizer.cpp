/*
 * Both parse entry points share one set of checks and differ just in the parser passed as a
 * function pointer, while the Canonicalize overloads narrow from pointer to tree to root token, so
 * the text is written in one place.
 */
#include "bootstrap/MervaloJsonCanonicalizer.h"

#include <stdexcept>

#include "base/errors.h"
#include "base/text.h"

namespace Mervalo::Client::RemoteContent {

namespace {

platform::JsonTree ParseObjectWith(platform::JsonTree (*parse)(std::string_view),
                                   std::string_view json) {
  // Checked before parsing, so blank text raises invalid_argument instead of a parser error. The
  // root check needs the finished tree: "[1]" parses and is turned away there.
  if (platform::Text::IsBlank(json)) throw std::invalid_argument("JSON is empty.");
  platform::JsonTree tree = parse(json);
  if (!tree.Root().IsObject())
    throw platform::InvalidOperationError("JSON root must be an object.");
  return tree;
}

}  // namespace

platform::JsonTree MervaloJsonCanonicalizer::ParseObject(std::string_view json) {
  return ParseObjectWith(platform::ParseFirstValue, json);
}

platform::JsonTree MervaloJsonCanonicalizer::ParseObjectInPlace(std::string_view json) {
  return ParseObjectWith(platform::ParseFirstValueInPlace, json);
}

std::string MervaloJsonCanonicalizer::Canonicalize(platform::JsonToken token) {
  return platform::WriteCanonical(token);
}

std::string MervaloJsonCanonicalizer::Canonicalize(const platform::JsonTree& tree) {
  return Canonicalize(tree.Root());
}

std::string MervaloJsonCanonicalizer::Canonicalize(const platform::JsonTree* tree) {
  if (tree == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'token')");
  return Canonicalize(*tree);
}

platform::Bytes MervaloJsonCanonicalizer::CanonicalizeToUtf8(const platform::JsonTree& tree) {
  std::string text = Canonicalize(tree);  // already UTF-8, never with a byte-order mark
  // Copied byte for byte without a terminating zero: {"a":1} gives 7 bytes.
  return platform::Bytes(text.begin(), text.end());
}

}  // namespace Mervalo::Client::RemoteContent
