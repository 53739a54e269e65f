// The COM owners (Windows build): each reference is released once and each string freed once,
// whether it is kept, handed on or replaced.
#ifdef _WIN32
#include "platform/win32/ComOwners.h"

#include <gtest/gtest.h>

#include <utility>

#include "fakes/ComStandIns.h"

namespace {

using platform::TBstr;
using platform::TComPtr;
using tamok_test::CountingDispatch;

TEST(ComOwners, AnInterfaceReferenceIsReleasedOnceOnEveryPath) {
  CountingDispatch object;  // one reference: the test's own
  {
    TComPtr<IDispatch> taken(&object);  // a reference of its own
    EXPECT_EQ(object.refs, 2);
    TComPtr<IDispatch> copy = taken;
    EXPECT_EQ(object.refs, 3);
    TComPtr<IDispatch> moved = std::move(copy);
    EXPECT_EQ(object.refs, 3);
    EXPECT_FALSE(copy);
    moved.Reset();
    EXPECT_EQ(object.refs, 2);
  }
  EXPECT_EQ(object.refs, 1);

  // Adopted references are not counted again; a detached one is the caller's.
  object.AddRef();
  IDispatch* handedOut = nullptr;
  {
    TComPtr<IDispatch> adopted;
    adopted.Attach(&object);
    EXPECT_EQ(object.refs, 2);
    handedOut = adopted.Detach();
  }
  EXPECT_EQ(object.refs, 2);
  EXPECT_EQ(handedOut, &object);
  handedOut->Release();

  // An out parameter's slot: what was held goes first; what the callee puts there is owned.
  {
    TComPtr<IDispatch> slot(&object);
    EXPECT_EQ(object.refs, 2);
    IDispatch** out = slot.Out();
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(*out, nullptr);
    ASSERT_EQ(object.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out)), S_OK);
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(slot.Get(), &object);
  }
  EXPECT_EQ(object.refs, 1);
}

TEST(ComOwners, AStringIsKeptUntilItIsHandedOut) {
  TBstr text(std::wstring_view(L"Касса\0№1", 8));
  EXPECT_EQ(SysStringLen(text.Get()), 8u);
  EXPECT_EQ(text.Text(), std::wstring(L"Касса\0№1", 8));

  TBstr moved = std::move(text);
  EXPECT_EQ(text.Get(), nullptr);
  EXPECT_EQ(text.Text(), L"");
  EXPECT_EQ(moved.Text(), std::wstring(L"Касса\0№1", 8));

  BSTR handedOut = moved.Detach();
  EXPECT_EQ(moved.Get(), nullptr);
  TBstr adopted = TBstr::Adopt(handedOut);
  EXPECT_EQ(adopted.Get(), handedOut);

  // The slot of an out parameter is empty, and what the callee puts there is owned.
  BSTR* out = adopted.Out();
  EXPECT_EQ(*out, nullptr);
  *out = SysAllocString(L"ответ");
  EXPECT_EQ(adopted.Text(), L"ответ");
}

}  // namespace
#endif
