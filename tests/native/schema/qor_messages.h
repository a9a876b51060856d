// Every message of the "qor" schema with its protobuf-c descriptor and the
// initialiser it is known by, so that tools and tests can walk them all.
#pragma once

#include <string_view>

#include "qor.pb-c.h"

struct QorMessageEntry {
    const ProtobufCMessageDescriptor* descriptor;
    // The initialiser as a descriptor names it (its generic signature) ...
    ProtobufCMessageInit init;
    // ... and a call of it under its own signature.
    void (*initialise)(ProtobufCMessage*);
};

template <class Message, void (*Init)(Message*)>
void initialiseAs(ProtobufCMessage* message) {
    Init(reinterpret_cast<Message*>(message));
}

#define QOR_MESSAGE(Type, descriptor, init) \
    QorMessageEntry { &descriptor, reinterpret_cast<ProtobufCMessageInit>(&init), &initialiseAs<Type, init> }

inline const QorMessageEntry kQorMessages[] = {
    QOR_MESSAGE(Qor__Request, qor__request__descriptor, qor__request__init),
    QOR_MESSAGE(Qor__Response, qor__response__descriptor, qor__response__init),
    QOR_MESSAGE(Qor__Value, qor__value__descriptor, qor__value__init),
    QOR_MESSAGE(Qor__Table, qor__table__descriptor, qor__table__init),
    QOR_MESSAGE(Qor__Column, qor__column__descriptor, qor__column__init),
    QOR_MESSAGE(Qor__Cell, qor__cell__descriptor, qor__cell__init),
    QOR_MESSAGE(Qor__Items, qor__items__descriptor, qor__items__init),
    QOR_MESSAGE(Qor__LogMessage, qor__log_message__descriptor, qor__log_message__init),
    QOR_MESSAGE(Qor__Disposition, qor__disposition__descriptor, qor__disposition__init),
    QOR_MESSAGE(Qor__DebugInfo, qor__debug_info__descriptor, qor__debug_info__init),
    QOR_MESSAGE(Qor__DebugInfo__TracebackElement, qor__debug_info__traceback_element__descriptor,
                qor__debug_info__traceback_element__init),
    QOR_MESSAGE(Qor__DebugInfo__TracebackElement__SourceLocation,
                qor__debug_info__traceback_element__source_location__descriptor,
                qor__debug_info__traceback_element__source_location__init),
    QOR_MESSAGE(Qor__Performance, qor__performance__descriptor, qor__performance__init),
    QOR_MESSAGE(Qor__Metric, qor__metric__descriptor, qor__metric__init),
    QOR_MESSAGE(Qor__IdentExchange, qor__ident_exchange__descriptor, qor__ident_exchange__init),
};

#undef QOR_MESSAGE

// The descriptor of the message with the full name `name` ("qor.Value"), or
// null.
inline const ProtobufCMessageDescriptor* findQorMessage(std::string_view name) {
    for (const auto& entry : kQorMessages) {
        if (name == entry.descriptor->name) return entry.descriptor;
    }
    return nullptr;
}
