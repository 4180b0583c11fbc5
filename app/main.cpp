// The shell program. For now it only proves the build; the engine loop arrives with the engine.
#include "platform/log.h"

int main() {
  platform::Log::Info("[mervalo-shell] started");
  return 0;
}
