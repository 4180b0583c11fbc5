#pragma once
// A code-module loader for tests. Every image it is given is recorded in order. A module image
// loads when the test registered a table for exactly those bytes (AddModule); any other image
// raises CodeModuleError "Code module image could not be loaded: unknown image", or the message
// set with FailNextModule. Metadata images answer the result scripted for their bytes, else Ok
// the first time and AlreadyLoaded after; ThrowOnMetadata makes the next one raise instead.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_module.h"

namespace platform {

class FakeCodeModuleLoader final : public CodeModuleLoader {
 public:
  void AddModule(std::string image, const CodeModuleTable& table) {
    modules_[std::move(image)] = &table;
  }
  void FailNextModule(std::string message) { moduleFailure_ = std::move(message); }
  void AnswerMetadata(std::string image, MetadataLoadResult result) {
    metadataAnswers_[std::move(image)] = result;
  }
  void ThrowOnMetadata(std::string message) { metadataFailure_ = std::move(message); }

  const std::vector<std::string>& MetadataLoads() const { return metadataLoads_; }
  const std::vector<MetadataMode>& MetadataModes() const { return metadataModes_; }
  const std::vector<std::string>& ModuleLoads() const { return moduleLoads_; }

  MetadataLoadResult LoadMetadata(std::string_view image, MetadataMode mode) override {
    metadataLoads_.emplace_back(image);
    metadataModes_.push_back(mode);
    if (metadataFailure_) {
      std::string message = *std::exchange(metadataFailure_, std::nullopt);
      throw CodeModuleError(message);
    }
    if (auto it = metadataAnswers_.find(std::string(image)); it != metadataAnswers_.end())
      return it->second;
    const bool seen = !metadataSeen_.emplace(image).second;
    return seen ? MetadataLoadResult::AlreadyLoaded : MetadataLoadResult::Ok;
  }

  std::shared_ptr<const LoadedCodeModule> LoadModule(std::string_view image) override {
    moduleLoads_.emplace_back(image);
    if (moduleFailure_) {
      std::string message = *std::exchange(moduleFailure_, std::nullopt);
      throw CodeModuleError(message);
    }
    auto it = modules_.find(std::string(image));
    if (it == modules_.end())
      throw CodeModuleError("Code module image could not be loaded: unknown image");
    return std::make_shared<LoadedCodeModule>(*it->second, nullptr);
  }

 private:
  std::map<std::string, const CodeModuleTable*> modules_;
  std::map<std::string, MetadataLoadResult> metadataAnswers_;
  std::set<std::string, std::less<>> metadataSeen_;
  std::optional<std::string> moduleFailure_;
  std::optional<std::string> metadataFailure_;
  std::vector<std::string> metadataLoads_;
  std::vector<MetadataMode> metadataModes_;
  std::vector<std::string> moduleLoads_;
};

}  // namespace platform
