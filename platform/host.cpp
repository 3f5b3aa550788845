/*
 * Keeps one unowned host pointer; SetHost replaces it without deleting the old.
 */
#include "platform/host.h"

namespace {

Host* installed = nullptr;

}  // namespace

void SetHost(Host* host) { installed = host; }
Host* CurrentHost() { return installed; }
