// The driver's side of the CSI link, within the fuzz process: a CSI link
// whose owner hands every command text it raises to the command handling
// (fuzz/commandflow.h) and the mode switches to the engine, as the window
// does, and a peer window that sends the wrapped messages
// and takes their replies. Made fresh for every input, so that no input
// sees what an earlier one left in the link.
#pragma once
#include <cstdint>

#include "bncs/ccopydataendpoint.h"
#include "bncs/ccsilink.h"
#include "support/ccallback.h"

class FuzzLink : public ccallback {
 public:
  FuzzLink();
  ~FuzzLink();

  // Checks the events the link raises and runs command texts.
  int32_t OnCallback(int32_t instanceId, int32_t eventCode, int32_t first, int32_t second,
                     int32_t third, void* data) override;

  HWND LinkWindow() const { return link_->GetLinkWindow(); }
  HWND PeerWindow() const { return peer_; }
  // The replies the peer received, and the texts the link is unwrapping.
  const ccopydataendpoint& PeerEndpoint() const { return peerEndpoint_; }
  const ccopydataendpoint& LinkEndpoint() const { return link_->Endpoint(); }
  // Sends a message from the peer to the link window and returns the result;
  // for WM_COPYDATA, lParam points at the structure.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  ccsilink* link_;
  HWND peer_;
  ccopydataendpoint peerEndpoint_;

  FuzzLink(const FuzzLink&) = delete;
  FuzzLink& operator=(const FuzzLink&) = delete;
};
