#include "frames.h"

#include <cstdio>

namespace s7peer {
namespace {

uint16_t Word(const TBytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

// Appends named big-endian fields, so that each can be overwritten later by name.
class TBuilder {
 public:
  TBuilder& Put(const std::string& name, uint32_t value, size_t width) {
    frame_.Fields[name] = {frame_.Bytes.size(), width};
    for (size_t i = width; i-- > 0;) frame_.Bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  TBuilder& Raw(const TBytes& bytes) {
    frame_.Bytes.insert(frame_.Bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TFrame Take() {
    FixTpktLength(frame_);
    return std::move(frame_);
  }

 private:
  TFrame frame_;
};

TBuilder& DataHeaders(TBuilder& b) {
  return b.Put("tpkt-version", 3, 1)
      .Put("tpkt-reserved", 0, 1)
      .Put("tpkt-len", 0, 2)
      .Put("cotp-hlen", 2, 1)
      .Put("cotp-type", kCotpData, 1)
      .Put("cotp-eot", 0x80, 1);
}

TBuilder& UserdataHeader(TBuilder& b, const TRequest& request, size_t data_length) {
  return b.Put("s7-proto", 0x32, 1)
      .Put("s7-type", 0x07, 1)
      .Put("s7-reserved", 0, 2)
      .Put("s7-seq", request.S7Sequence, 2)
      .Put("s7-parlen", kAnswerParamsSize, 2)
      .Put("s7-datalen", static_cast<uint32_t>(data_length), 2);
}

TBuilder& UserdataParams(TBuilder& b, uint8_t type_group, uint8_t sequence, bool more,
                         uint16_t error) {
  return b.Put("par-head", 0x000112, 3)
      .Put("par-plen", 8, 1)
      .Put("par-uk", 0x12, 1)
      .Put("par-tg", type_group, 1)
      .Put("par-subfun", 0x01, 1)
      .Put("par-seq", sequence, 1)
      .Put("dur", more ? sequence : 0, 1)
      .Put("last", more ? 1 : 0, 1)
      .Put("par-err", error, 2);
}

}  // namespace

const char* KindName(TRequestKind kind) {
  switch (kind) {
    case TRequestKind::rkConnect:
      return "connect";
    case TRequestKind::rkNegotiate:
      return "negotiate";
    case TRequestKind::rkClock:
      return "clock";
    case TRequestKind::rkSzlFirst:
      return "szl";
    case TRequestKind::rkSzlNext:
      return "next";
    case TRequestKind::rkUnknown:
      break;
  }
  return "unknown";
}

std::optional<TRequest> ParseRequest(const TBytes& frame) {
  if (frame.size() < kDataHeaderSize || frame[0] != 3 || Word(frame, 2) != frame.size())
    return std::nullopt;
  TRequest r;
  r.Frame = frame;
  const uint8_t cotp_type = frame[5];
  if (cotp_type == kCotpConnectRequest) {
    r.Kind = TRequestKind::rkConnect;
    return r;
  }
  if (cotp_type != kCotpData) return std::nullopt;
  const size_t s7 = kTpktSize + 1 + frame[4];  // after the COTP header, whatever its length
  if (frame.size() < s7 + kUserdataHeadSize || frame[s7] != 0x32) return r;
  const uint8_t type = frame[s7 + 1];
  r.S7Sequence = Word(frame, s7 + 4);
  const size_t params = s7 + kUserdataHeadSize;
  const size_t params_length = Word(frame, s7 + 6);
  if (frame.size() < params + params_length) return r;
  if (type == 0x01 && params_length >= 8 && frame[params] == 0xF0) {
    r.Kind = TRequestKind::rkNegotiate;
    r.PduRequested = Word(frame, params + 6);
    return r;
  }
  if (type != 0x07 || params_length < 8) return r;
  const uint8_t type_group = frame[params + 5];
  const uint8_t subfunction = frame[params + 6];
  const size_t data = params + params_length;
  if (type_group == 0x47 && subfunction == 0x01) {
    r.Kind = TRequestKind::rkClock;
  } else if (type_group == 0x44 && subfunction == 0x01) {
    if (params_length == 8 && frame.size() >= data + 8) {
      r.Kind = TRequestKind::rkSzlFirst;
      r.SzlId = Word(frame, data + 4);
      r.SzlIndex = Word(frame, data + 6);
    } else if (params_length == 12) {
      r.Kind = TRequestKind::rkSzlNext;
      r.UnitSequence = frame[params + 7];
    }
  }
  return r;
}

bool TFrame::Set(const std::string& name, uint32_t value) {
  auto it = Fields.find(name);
  if (it == Fields.end()) return false;
  const TField& f = it->second;
  for (size_t i = 0; i < f.Width && f.Offset + i < Bytes.size(); ++i)
    Bytes[f.Offset + i] = static_cast<uint8_t>(value >> (8 * (f.Width - 1 - i)));
  return true;
}

std::optional<uint32_t> TFrame::Get(const std::string& name) const {
  auto it = Fields.find(name);
  if (it == Fields.end() || it->second.Offset + it->second.Width > Bytes.size())
    return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < it->second.Width; ++i) value = value << 8 | Bytes[it->second.Offset + i];
  return value;
}

void FixTpktLength(TFrame& frame) {
  frame.Set("tpkt-len", static_cast<uint32_t>(frame.Bytes.size()));
}

TFrame ConnectConfirm(const TRequest& request) {
  const TBytes& cr = request.Frame;
  // The request's parameters start after its fixed 7-byte COTP part.
  const size_t params = kTpktSize + 7;
  TBytes echoed(cr.size() > params ? cr.begin() + params : cr.end(), cr.end());
  const uint16_t client_ref = cr.size() >= 10 ? Word(cr, 8) : 0;
  TBuilder b;
  b.Put("tpkt-version", 3, 1)
      .Put("tpkt-reserved", 0, 1)
      .Put("tpkt-len", 0, 2)
      .Put("cotp-hlen", static_cast<uint32_t>(6 + echoed.size()), 1)
      .Put("cotp-type", kCotpConnectConfirm, 1)
      .Put("cotp-dst-ref", client_ref, 2)
      .Put("cotp-src-ref", 0x0001, 2)
      .Put("cotp-class", 0, 1)
      .Raw(echoed);
  return b.Take();
}

TFrame NegotiateAnswer(const TRequest& request, uint16_t pdu_length) {
  TBuilder b;
  DataHeaders(b)
      .Put("s7-proto", 0x32, 1)
      .Put("s7-type", 0x03, 1)
      .Put("s7-reserved", 0, 2)
      .Put("s7-seq", request.S7Sequence, 2)
      .Put("s7-parlen", 8, 2)
      .Put("s7-datalen", 0, 2)
      .Put("s7-error", 0, 2)
      .Put("neg-fun", 0xF0, 1)
      .Put("neg-reserved", 0, 1)
      .Put("neg-jobs1", 1, 2)
      .Put("neg-jobs2", 1, 2)
      .Put("pdu", pdu_length, 2);
  return b.Take();
}

TFrame ClockAnswer(const TRequest& request, const TClock& c) {
  TBuilder b;
  DataHeaders(b);
  UserdataHeader(b, request, 14);
  UserdataParams(b, 0x87, 0, false, 0)
      .Put("ret", kSzlDataOk, 1)
      .Put("ts", 0x09, 1)
      .Put("dlen", 10, 2)
      .Put("clock-rsvd", 0, 1)
      .Put("clock-hiyear", Bcd(c.Year / 100), 1)
      .Put("clock-year", Bcd(c.Year % 100), 1)
      .Put("clock-month", Bcd(c.Month), 1)
      .Put("clock-day", Bcd(c.Day), 1)
      .Put("clock-hour", Bcd(c.Hour), 1)
      .Put("clock-minute", Bcd(c.Minute), 1)
      .Put("clock-second", Bcd(c.Second), 1)
      .Put("clock-ms", 0, 1)
      .Put("clock-ms-dow", 0x05, 1);  // a Thursday
  return b.Take();
}

TFrame SzlAnswer(const TRequest& request, bool first, uint16_t id, uint16_t index,
                 const TBytes& data, bool more, uint8_t unit_sequence) {
  const size_t dlen = data.size() + (first ? 4 : 0);
  TBuilder b;
  DataHeaders(b);
  UserdataHeader(b, request, 4 + dlen);
  UserdataParams(b, 0x84, unit_sequence, more, 0)
      .Put("ret", kSzlDataOk, 1)
      .Put("ts", 0x09, 1)
      .Put("dlen", static_cast<uint32_t>(dlen), 2);
  if (first) {
    b.Put("szl-id", id, 2).Put("szl-index", index, 2);
    // The SZL header: record length and record count, ahead of the records.
    if (data.size() >= 4) {
      b.Put("lenthdr", Word(data, 0), 2).Put("n-dr", Word(data, 2), 2);
      b.Raw(TBytes(data.begin() + 4, data.end()));
    } else {
      b.Raw(data);
    }
  } else {
    b.Raw(data);
  }
  return b.Take();
}

TFrame SzlErrorAnswer(const TRequest& request, uint16_t parameter_error, uint8_t return_code) {
  TBuilder b;
  DataHeaders(b);
  UserdataHeader(b, request, 4);
  UserdataParams(b, 0x84, 0, false, parameter_error)
      .Put("ret", return_code, 1)
      .Put("ts", 0, 1)
      .Put("dlen", 0, 2);
  return b.Take();
}

TBytes SzlContents(uint16_t id, int size) {
  TBytes out;
  const int records = size > 4 ? (size - 4) / 2 : 0;
  const uint8_t header[4] = {0, 2, static_cast<uint8_t>(records >> 8),
                             static_cast<uint8_t>(records)};
  for (int i = 0; i < size; ++i)
    out.push_back(i < 4 ? header[i] : static_cast<uint8_t>((id + i) & 0xFF));
  return out;
}

TBytes DirectoryContents(const std::vector<uint16_t>& directory) {
  const size_t n = directory.size();
  TBytes out = {0, 2, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  for (uint16_t id : directory) {
    out.push_back(static_cast<uint8_t>(id >> 8));
    out.push_back(static_cast<uint8_t>(id));
  }
  return out;
}

std::string Hex(const TBytes& bytes) {
  std::string s;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    if (i) s += ' ';
    s += two;
  }
  return s;
}

}  // namespace s7peer
