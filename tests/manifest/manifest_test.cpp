// The manifest each Windows program carries, as Windows finds it: one
// RT_MANIFEST resource, the program's own identity (its name, version and
// the amd64 architecture), the common controls 6 for amd64, per-monitor DPI
// awareness (v2, per-monitor before it) and the Windows versions it was made
// for; and the system's own reader takes it (a malformed manifest or an
// unresolvable dependency stops a program before its first instruction).
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/driverinfo.h"

#ifndef ZV_PROGRAMS
#error "ZV_PROGRAMS must list the programs: {name, path relative to this test's folder}"
#endif

namespace {

struct Program {
  const char* name;
  const char* path;
};
const Program PROGRAMS[] = {ZV_PROGRAMS};

std::string PathOf(const Program& program) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  path.erase(path.find_last_of("\\/") + 1);
  return path + program.path;
}

BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// The text of the program's manifest resource (id 1); "" when it has none.
std::string ManifestOf(const std::string& path, int* count) {
  *count = 0;
  HMODULE module =
      LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return "";
  EnumResourceNamesA(module, RT_MANIFEST, CountName, reinterpret_cast<LONG_PTR>(count));
  std::string text;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_MANIFEST);
  if (found) {
    const void* data = LockResource(LoadResource(module, found));
    if (data) text.assign(static_cast<const char*>(data), SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

// Each element named `tag` (any namespace prefix left out) with its
// attributes, in the order of the text.
std::vector<std::map<std::string, std::string>> Elements(const std::string& xml,
                                                         const std::string& tag) {
  std::vector<std::map<std::string, std::string>> found;
  for (size_t at = xml.find("<" + tag); at != std::string::npos;
       at = xml.find("<" + tag, at + 1)) {
    const size_t end = xml.find('>', at);
    const char after = xml[at + 1 + tag.size()];
    if (end == std::string::npos || (after != ' ' && after != '\n' && after != '/' && after != '>'))
      continue;
    std::map<std::string, std::string> attributes;
    const std::string inside = xml.substr(at + 1 + tag.size(), end - at - 1 - tag.size());
    for (size_t eq = inside.find("=\""); eq != std::string::npos; eq = inside.find("=\"", eq + 2)) {
      size_t start = inside.find_last_of(" \n\t", eq);
      start = start == std::string::npos ? 0 : start + 1;
      const size_t close = inside.find('"', eq + 2);
      if (close == std::string::npos) break;
      attributes[inside.substr(start, eq - start)] = inside.substr(eq + 2, close - eq - 2);
    }
    found.push_back(attributes);
  }
  return found;
}

// The text inside the first element named `tag` ("(none)" without one).
std::string TextOf(const std::string& xml, const std::string& tag) {
  const size_t at = xml.find("<" + tag + " ");
  if (at == std::string::npos) return "(none)";
  const size_t start = xml.find('>', at) + 1;
  return xml.substr(start, xml.find('<', start) - start);
}

TEST(Manifest, EachProgramDeclaresItselfAmd64DpiAwareAndItsWindowsVersions) {
  const std::set<std::string> windowsVersions = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const Program& program : PROGRAMS) {
    SCOPED_TRACE(program.name);
    int count = 0;
    const std::string xml = ManifestOf(PathOf(program), &count);
    ASSERT_FALSE(xml.empty()) << PathOf(program) << ": no manifest (error " << GetLastError() << ")";
    EXPECT_EQ(count, 1) << "more than one manifest resource";

    const auto identities = Elements(xml, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 2u) << xml;
    // The program's own identity comes first, the dependency's second.
    EXPECT_EQ(identities[0].at("name"), std::string("tavrine.zelvanor.") + program.name);
    EXPECT_EQ(identities[0].at("version"), DRIVER_VERSION);
    EXPECT_EQ(identities[0].at("processorArchitecture"), "amd64");
    EXPECT_EQ(identities[0].at("type"), "win32");
    EXPECT_EQ(identities[1].at("name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(identities[1].at("version"), "6.0.0.0");
    EXPECT_EQ(identities[1].at("processorArchitecture"), "amd64");
    EXPECT_EQ(identities[1].at("publicKeyToken"), "6595b64144ccf1df");

    EXPECT_EQ(TextOf(xml, "dpiAwareness"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(TextOf(xml, "dpiAware"), "true/pm");
    std::set<std::string> supported;
    for (const auto& os : Elements(xml, "supportedOS")) supported.insert(os.at("Id"));
    EXPECT_EQ(supported, windowsVersions);
    const auto level = Elements(xml, "requestedExecutionLevel");
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].at("level"), "asInvoker");

    // The system's reader: the whole manifest parses and its dependency is
    // found among the side-by-side assemblies.
    const std::string path = PathOf(program);
    ACTCTXA context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE handle = CreateActCtxA(&context);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "the system refuses the manifest: error "
                                            << GetLastError();
    if (handle != INVALID_HANDLE_VALUE) ReleaseActCtx(handle);
  }
}

}  // namespace
