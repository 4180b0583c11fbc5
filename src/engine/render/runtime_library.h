#pragma once
// RuntimeLibrary: a shared library opened by name when it is first needed rather than linked, so
// a process that never needs it never maps it (it stays loaded for the process once opened), and
// its functions looked up by name. error() is empty while the library opened and every function
// asked for was found; otherwise it names the first failure. Main thread only.

#include <string>

namespace engine::render {

class RuntimeLibrary {
 public:
  explicit RuntimeLibrary(const char* name);

  // Sets `slot` to the function `symbol`, or to nullptr (noting the error) when it is missing.
  template <class Function>
  void Resolve(Function*& slot, const char* symbol) {
    slot = reinterpret_cast<Function*>(Find(symbol));
  }
  const std::string& error() const { return error_; }

 private:
  void* Find(const char* symbol);

  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
};

// A table of a library's functions, filled once: `fill` (RuntimeLibrary&, Table&) resolves each
// entry; `error` is the library's error() afterwards (empty when every function was found).
template <class Table>
struct RuntimeTable {
  Table table;
  std::string error;
};
template <class Table, class Fill>
RuntimeTable<Table> OpenRuntimeTable(const char* name, Fill fill) {
  RuntimeTable<Table> loaded;
  RuntimeLibrary library(name);
  fill(library, loaded.table);
  loaded.error = library.error();
  return loaded;
}

}  // namespace engine::render
