// Result-code texts, script handler calls and the name length box.
#include "runtime/frames/frame_events.h"

#include <array>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/sys/prompt.h"

namespace {

const std::array<std::u16string_view, 36> kResultTexts = {
    u"성공 하였습니다.",
    u"실패 하였습니다.",
    u"이미 생성되어져 있습니다.",
    u"메모리를 할당하지 못하였습니다.",
    u"PTREE삭제 완료.",
    u"입력할 테이블 포인터가 존재하지 않지 않습니다.",
    u"데이타를 찾을 수 없습니다.",
    u"데이타를 찾았습니다.",
    u"이미 데이타가 존재하고 있습니다.",
    u"루트노드가 존재합니다.",
    u"자료를 삭제하지 못하였습니다.",
    u"자료구조 생성 오류",
    u"인자를 널로 사용할 수 없습니다.",
    u"활성화된 윈도가 없습니다.",
    u"현재 프로세스에서 사용 가능한 타입이 아닙니다.",
    u"윈도우 핸들을 찾을 수 없습니다.",
    u"브라우즈의 인스턴스를 생성할수 없습니다.",
    u"브라우즈를 현재 윈도우에 붙일 수 없습니다.",
    u"Plexo Broker가 작동하지 않습니다.",
    u"입력된 데이타가 널 입니다.",
    u"URL이 존재 하지 않습니다.",
    u"HTTP 프로토콜 에러.",
    u"Frame ID가 중복 됩니다.",
    u"SetInnerData에 설정된 ID는 이미 존재합니다.",
    u"Provider 생성 오류",
    u"",
    u"",
    u"윈도우가 존재하지 않습니다.",
    u"윈도우의 정보가 존재하지 않습니다.",
    u"인터페이스가 존재하지 않습니다.",
    u"PlexMap을 저장하기 위한 트리가 생성되어 있지 않습니다.",
    u"PlexMap 파싱핸들이 없습니다.",
    u"PlexMap 스택핸들이 없습니다.",
    u"기본 PLEXMAP정보가 없습니다.",
    u"이미 XML핸들이 존재 합니다.",
    u"PlexMap에 정의된 내용이 아닙니다..",
};

std::u16string DecimalText(int value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string_view FrameResultText(int index) {
  if (index < 0 || index >= static_cast<int>(kResultTexts.size())) return {};
  return kResultTexts[static_cast<size_t>(index)];
}

int CallScriptHandler(IDispatch* handler, std::span<const plat::CComVariant> args) {
  if (!handler || args.size() > kScriptHandlerMaxArgs) return kResultNoInterface;
  // Invoke takes the arguments last first.
  std::vector<VARIANT> reversed(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    VARIANT& out = reversed[args.size() - 1 - i];
    VariantInit(&out);
    if (HRESULT hr = VariantCopy(&out, &args[i]); FAILED(hr)) {
      out.vt = VT_ERROR;
      out.scode = hr;
    }
  }
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excepinfo{};
  UINT arg_error = 0;
  // What the script answers or raises is not the sender's concern.
  handler->Invoke(0, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &excepinfo,
                  &arg_error);
  VariantClear(&result);
  SysFreeString(excepinfo.bstrSource);
  SysFreeString(excepinfo.bstrDescription);
  SysFreeString(excepinfo.bstrHelpFile);
  for (VARIANT& v : reversed) VariantClear(&v);
  return 0;
}

int CheckNameLength(const WCHAR* text, int limit, std::u16string_view name) {
  if (!text) return 0;
  if (static_cast<int64_t>(std::char_traits<WCHAR>::length(text)) < limit) return 0;
  std::u16string caption = std::u16string(name) + u" SizeOver";
  std::u16string message = std::u16string(name) + u" 길이가 " +
                           DecimalText(limit) +
                           u" 이상이 될 수 없습니다.";
  MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_OK);
  return 1;
}
