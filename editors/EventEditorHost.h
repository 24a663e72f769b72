// EventEditorHost: what the event configuration window and its pages ask of
// the application: the one-event-editor flag, the configuration (the log
// groups' levels of the report page), the protocol rows and pictures of the
// filter page's tree. Tests fake it.
// User-interface thread only.
#pragma once

#include <QPixmap>

#include <vector>

#include "capture/decode/ProtocolTable.h"

class CWardlineSystemDoc;

class EventEditorHost {
public:
    virtual ~EventEditorHost() = default;

    // Set while an event configuration window is open; the window sets it
    // when it opens and clears it on every way out.
    virtual bool IsEventEditorOpen() = 0;
    virtual void SetEventEditorOpen(bool open) = 0;

    // The configuration: its log-group level records.
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;
    // The application's protocol look-up map (key -> protocol table row),
    // filled whenever the configuration loads.
    virtual const ProtocolRowMap& GetProtocolRowMap() = 0;
    // The pictures of the protocol tree (16 × 16): 3 and 4 the data-link
    // layer without and with a selected protocol, 5 and 6 the network layer,
    // and so on up to 13 and 14 the application layer.
    virtual std::vector<QPixmap> GetProtocolTreeImages() = 0;
};
