// The OpenMAX IL core: enumeration, roles, handles and their slots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/omx_client.h"

namespace {

// The name has 24 characters, so a buffer needs 25 bytes to hold it with its terminator; the
// enumeration cases below sit on both sides of that limit.
constexpr char kName[] = "VNT.google.zorhd.decoder";
constexpr char kRole[] = "audio_decoder.zorhd";

struct EnumCase {
  OMX_U32 length, index;
  OMX_ERRORTYPE result;
};

// Length 24 is refused and 25 accepted, since the terminator counts as well. Index 1 gives
// OMX_ErrorNoMore because index 0 is the one component the core lists.
TEST(OmxCore, NameEnumerationChecksIndexAndRoom) {
  const EnumCase cases[] = {
      {128, 1, OMX_ErrorNoMore}, {24, 0, OMX_ErrorBadParameter}, {25, 0, OMX_ErrorNone}, {128, 0, OMX_ErrorNone}};
  for (const EnumCase &c : cases) {
    char name[128];
    // With the buffer full of 'x', the string comparison below passes only when the core wrote the
    // terminator itself.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(OMX_ComponentNameEnum(name, c.length, c.index), c.result) << c.length << " " << c.index;
    if (c.result == OMX_ErrorNone) {
      EXPECT_STREQ(name, kName);
    }
  }
  EXPECT_EQ(OMX_ComponentNameEnum(nullptr, 128, 0), OMX_ErrorBadParameter);
}

TEST(OmxCore, ComponentsOfRole) {
  char name[128] = {};
  OMX_U8 *names[1] = {reinterpret_cast<OMX_U8 *>(name)};
  // The count goes in as the number of name buffers offered and comes back as the number of
  // matching components.
  OMX_U32 count = 1;
  EXPECT_EQ(OMX_GetComponentsOfRole(const_cast<char *>(kRole), &count, names), OMX_ErrorNone);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(name, kName);

  name[0] = '\0';
  // With no room offered the call still succeeds and reports one match, but leaves the name buffer
  // untouched.
  count = 0;
  EXPECT_EQ(OMX_GetComponentsOfRole(const_cast<char *>(kRole), &count, names), OMX_ErrorNone);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(name, "");

  // An unknown role is not an error: the stale 5 is replaced by 0.
  count = 5;
  EXPECT_EQ(OMX_GetComponentsOfRole(const_cast<char *>("audio_decoder.mp3"), &count, names), OMX_ErrorNone);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OMX_GetComponentsOfRole(const_cast<char *>(kRole), nullptr, names), OMX_ErrorBadParameter);
}

TEST(OmxCore, RolesOfComponent) {
  char role[128] = {};
  OMX_U8 *roles[1] = {reinterpret_cast<OMX_U8 *>(role)};
  // An unknown component also returns OMX_ErrorNone, but unlike an unknown role it leaves the
  // count as it was, here 7.
  OMX_U32 count = 7;
  EXPECT_EQ(OMX_GetRolesOfComponent(const_cast<char *>("other.component"), &count, roles), OMX_ErrorNone);
  EXPECT_EQ(count, 7u);
  EXPECT_STREQ(role, "");
  count = 0;
  EXPECT_EQ(OMX_GetRolesOfComponent(const_cast<char *>(kName), &count, roles), OMX_ErrorNone);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(role, "");
  // A null role array asks for the count alone.
  count = 1;
  EXPECT_EQ(OMX_GetRolesOfComponent(const_cast<char *>(kName), &count, nullptr), OMX_ErrorNone);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(OMX_GetRolesOfComponent(const_cast<char *>(kName), &count, roles), OMX_ErrorNone);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(role, kRole);
}

TEST(OmxCore, TunnelsAndContentPipesAreNotImplemented) {
  EXPECT_EQ(OMX_SetupTunnel(nullptr, 0, nullptr, 1), OMX_ErrorNotImplemented);
  OMX_HANDLETYPE pipe = nullptr;
  EXPECT_EQ(OMX_GetContentPipe(&pipe, const_cast<char *>("file:///a")), OMX_ErrorNotImplemented);
}

// The core writes no file of its own in the working directory.
TEST(OmxCore, InitLeavesTheWorkingDirectoryAlone) {
  // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
  // holds the directory's real path.
  char pattern[] = "/tmp/zor_omx_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(pattern);
  EXPECT_EQ(OMX_Init(), OMX_ErrorNone);
  EXPECT_EQ(OMX_Deinit(), OMX_ErrorNone);
  // The old directory is restored before the temporary one is removed, so later tests do not run
  // in a deleted directory.
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(pattern));
  std::filesystem::remove_all(pattern);
}

class OmxCoreHandles : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, so no test asks for a handle without an initialised
  // core.
  void SetUp() override { ASSERT_EQ(OMX_Init(), OMX_ErrorNone); }
  void TearDown() override { EXPECT_EQ(OMX_Deinit(), OMX_ErrorNone); }
  OMX_ERRORTYPE get(OMX_HANDLETYPE *h, const char *name = kName) {
    return OMX_GetHandle(h, const_cast<char *>(name), client_.appData(), client_.callbacks());
  }
  zortest::OmxClient client_;
};

TEST_F(OmxCoreHandles, GetHandleFailuresStoreNothing) {
  // The non-null marker shows up a write of any kind on failure, including one that stores null.
  OMX_HANDLETYPE h = reinterpret_cast<OMX_HANDLETYPE>(0x1);
  EXPECT_EQ(get(&h, "VNT.google.other"), OMX_ErrorComponentNotFound);
  EXPECT_EQ(h, reinterpret_cast<OMX_HANDLETYPE>(0x1));
  EXPECT_EQ(OMX_GetHandle(nullptr, const_cast<char *>(kName), nullptr, client_.callbacks()), OMX_ErrorBadParameter);
  EXPECT_EQ(OMX_GetHandle(&h, const_cast<char *>(kName), nullptr, nullptr), OMX_ErrorBadParameter);
  // A component whose initialiser fails leaves the slot free.
  zorOmxFailResourceStep(1);
  EXPECT_EQ(get(&h), OMX_ErrorInsufficientResources);
  zorOmxFailResourceStep(0);
  EXPECT_EQ(h, reinterpret_cast<OMX_HANDLETYPE>(0x1));
  // The core has two slots, so both requests succeed only if the failed creation above gave its
  // slot back.
  OMX_HANDLETYPE a = nullptr, b = nullptr;
  ASSERT_EQ(get(&a), OMX_ErrorNone);
  ASSERT_EQ(get(&b), OMX_ErrorNone);
  EXPECT_EQ(OMX_FreeHandle(a), OMX_ErrorNone);
  EXPECT_EQ(OMX_FreeHandle(b), OMX_ErrorNone);
}

TEST_F(OmxCoreHandles, FreeHandleOfNullOrUnknownCallsNothing) {
  EXPECT_EQ(OMX_FreeHandle(nullptr), OMX_ErrorBadParameter);
  OMX_COMPONENTTYPE stranger;
  std::memset(&stranger, 0, sizeof stranger);  // its entries are null: a call would crash
  EXPECT_EQ(OMX_FreeHandle(&stranger), OMX_ErrorInvalidComponent);
}

TEST_F(OmxCoreHandles, TwoSlotsFreedInEitherOrder) {
  // The second pass also shows that slots freed in the first pass can be used again.
  for (bool firstFirst : {true, false}) {
    OMX_HANDLETYPE a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(get(&a), OMX_ErrorNone);
    ASSERT_EQ(get(&b), OMX_ErrorNone);
    EXPECT_NE(a, b);
    EXPECT_EQ(get(&c), OMX_ErrorInsufficientResources);
    EXPECT_EQ(c, nullptr);
    OMX_STATETYPE state = OMX_StateInvalid;
    EXPECT_EQ(static_cast<OMX_COMPONENTTYPE *>(a)->GetState(a, &state), OMX_ErrorNone);
    EXPECT_EQ(state, OMX_StateLoaded);
    EXPECT_EQ(OMX_FreeHandle(firstFirst ? a : b), OMX_ErrorNone);
    // A handle already freed is rejected, even while the other slot is still in use.
    EXPECT_EQ(OMX_FreeHandle(firstFirst ? a : b), OMX_ErrorInvalidComponent);
    EXPECT_EQ(OMX_FreeHandle(firstFirst ? b : a), OMX_ErrorNone);
  }
}

// Each component object runs OMX_Init and OMX_Deinit around its handle: a
// second object's OMX_Init must not forget the first one's handle.
TEST_F(OmxCoreHandles, NestedInitKeepsEarlierHandles) {
  OMX_HANDLETYPE a = nullptr, b = nullptr;
  ASSERT_EQ(get(&a), OMX_ErrorNone);
  ASSERT_EQ(OMX_Init(), OMX_ErrorNone);
  ASSERT_EQ(get(&b), OMX_ErrorNone);
  EXPECT_EQ(OMX_FreeHandle(a), OMX_ErrorNone);
  EXPECT_EQ(OMX_FreeHandle(b), OMX_ErrorNone);
  // This balances the inner OMX_Init; TearDown balances the one in SetUp.
  EXPECT_EQ(OMX_Deinit(), OMX_ErrorNone);
}

}  // namespace
