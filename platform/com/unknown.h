// IUnknown, interface identifiers and reference-counted objects.
// An interface names its IID once with PLAT_INTERFACE_IID next to its declaration; objects
// derive from plat::ComObject<Interfaces...>, which gives AddRef/Release over an atomic
// count and a QueryInterface over the listed interfaces and their bases.
#pragma once

#include <atomic>
#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/types.h"

namespace plat {

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces optional) at compile time.
consteval GUID GuidFromLiteral(const char* text) {
  auto hex = [](char c) -> uint32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "bad hex digit in GUID literal";
  };
  if (*text == '{') ++text;
  auto read = [&](int digits) -> uint32_t {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + hex(*text++);
    return v;
  };
  auto dash = [&] {
    if (*text++ != '-') throw "missing '-' in GUID literal";
  };
  GUID g{};
  g.Data1 = read(8);
  dash();
  g.Data2 = static_cast<uint16_t>(read(4));
  dash();
  g.Data3 = static_cast<uint16_t>(read(4));
  dash();
  g.Data4[0] = static_cast<uint8_t>(read(2));
  g.Data4[1] = static_cast<uint8_t>(read(2));
  dash();
  for (int i = 2; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(read(2));
  return g;
}

// Specialised for every interface by PLAT_INTERFACE_IID (written at global scope, right after
// the interface): `value` is its IID, `base` the
// interface it extends (void for IUnknown). An interface without one does not compile in
// iid_of or QueryInterface.
template <class Interface>
struct iid_traits;

template <class Interface>
constexpr const IID& iid_of() {
  return iid_traits<Interface>::value;
}

}  // namespace plat

#define PLAT_INTERFACE_IID(Interface, Base, text)             \
  template <>                                                 \
  struct plat::iid_traits<Interface> {                        \
    static constexpr IID value = plat::GuidFromLiteral(text); \
    using base = Base;                                        \
  }

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects die through Release only.
  virtual ~IUnknown() = default;
};
PLAT_INTERFACE_IID(IUnknown, void, "00000000-0000-0000-C000-000000000046");

constexpr IID IID_IUnknown = plat::iid_of<IUnknown>();
constexpr IID IID_NULL = GUID_NULL;
namespace plat {

// Live plat::ComObject instances, for tests that check every reference was released.
long LiveComObjects();
namespace detail {
void CountComObject(int delta);
}

// Owns one reference.
template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  CComPtr(T* raw) : p(raw) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.Detach()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CComPtr(const CComPtr<U>& other) : CComPtr(static_cast<T*>(other.p)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  CComPtr& operator=(T* other) { return *this = CComPtr(other); }

  void Release() {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* other) {
    Release();
    p = other;
  }
  T* Detach() {
    T* old = p;
    p = nullptr;
    return old;
  }
  // Hands out a new reference.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(iid_of<Q>(), reinterpret_cast<void**>(out));
  }

  // For out-parameters: releases what is held first.
  T** operator&() {
    Release();
    return &p;
  }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  operator T*() const { return p; }
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }

  T* p = nullptr;
};

// QueryInterface into a smart pointer; empty when the interface is not there.
template <class Q>
CComPtr<Q> ComQuery(IUnknown* from) {
  CComPtr<Q> out;
  if (from) from->QueryInterface(iid_of<Q>(), reinterpret_cast<void**>(&out));
  return out;
}

namespace detail {
template <class X, class = void>
struct com_interface {
  using type = X;
};
// Implementation mixins (plat::DispatchImpl) name the interface they implement.
template <class X>
struct com_interface<X, std::void_t<typename X::ComInterface>> {
  using type = typename X::ComInterface;
};

// A class that implements several interfaces at once (the standard control interfaces of
// plat::ControlBase) lists itself in ComObject like an interface and answers for its
// interfaces with FindMixinInterface.
template <class X>
concept InterfaceMixin = requires(X* x, REFIID riid, void** object) {
  { x->FindMixinInterface(riid, object) } -> std::same_as<bool>;
};

// Finds riid along I and its bases; answers the pointer as that interface.
template <class I, class Self>
bool FindInterface(Self* self, REFIID riid, void** object) {
  if constexpr (InterfaceMixin<I>) {
    return static_cast<I*>(self)->FindMixinInterface(riid, object);
  } else if constexpr (std::is_void_v<I>) {
    return false;
  } else {
    if (riid == iid_of<I>()) {
      *object = static_cast<I*>(self);
      return true;
    }
    using Base = typename iid_traits<I>::base;
    if constexpr (!std::is_void_v<Base>) {
      I* as_i = self;
      return FindInterface<Base>(as_i, riid, object);
    }
    return false;
  }
}
}  // namespace detail

// Reference-counted implementation of one or more interfaces. The count starts at zero;
// create objects with MakeComObject, which hands back the first reference (so a constructor
// must not hand out references to itself). The first listed interface gives the object's
// IUnknown identity.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() { detail::CountComObject(1); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    using First =
        typename detail::com_interface<std::tuple_element_t<0, std::tuple<Interfaces...>>>::type;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(detail::FindInterface<typename detail::com_interface<Interfaces>::type>(
                     static_cast<typename detail::com_interface<Interfaces>::type*>(this), riid,
                     object) ||
                 ...)) {
      HRESULT hr = QueryOtherInterface(riid, object);
      if (FAILED(hr)) return hr;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~ComObject() override { detail::CountComObject(-1); }
  // Interfaces not in the list (tear-offs, aliases of an event IID): set *object without
  // AddRef and answer S_OK, or answer E_NOINTERFACE.
  virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }
  // The IUnknown of this object, the same pointer for every interface.
  IUnknown* GetUnknown() {
    using First =
        typename detail::com_interface<std::tuple_element_t<0, std::tuple<Interfaces...>>>::type;
    return static_cast<IUnknown*>(static_cast<First*>(this));
  }

 private:
  std::atomic<ULONG> refs_{0};
};

// Creates an object of a class derived from ComObject and hands back the first reference.
template <class T, class... Args>
CComPtr<T> MakeComObject(Args&&... args) {
  return CComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace plat
