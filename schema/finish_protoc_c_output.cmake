# Runs after protoc-c on qor.proto: moves qor.pb-c.c and qor.pb-c.h from
# STAGING_DIR to OUTPUT_DIR, checking and adjusting the header on the way.
#
# Two things are not left to whichever protoc-c the machine has:
#  - the set of message initialisers, which is part of what the library
#    offers: exactly one per message, under the names below;
#  - the initial value of a message: every field zero, absent or empty.
#    protoc-c starts an enumeration field whose enumeration has no value 0
#    (IdentExchange.type) at the enumeration's first value instead. Such a
#    field is absent until set (its has_ flag is 0), and a record that starts
#    at 0 cannot be mistaken for one that carries IdentUserPass. The cast
#    keeps the initialiser valid C++ as well as C.

set(expected_initialisers
  qor__request__init
  qor__response__init
  qor__value__init
  qor__table__init
  qor__column__init
  qor__cell__init
  qor__items__init
  qor__log_message__init
  qor__disposition__init
  qor__debug_info__init
  qor__debug_info__traceback_element__init
  qor__debug_info__traceback_element__source_location__init
  qor__performance__init
  qor__metric__init
  qor__ident_exchange__init
)

file(READ ${STAGING_DIR}/qor.pb-c.h header)

string(REGEX MATCHALL "void +qor__[a-z_]+__init\n" declared "${header}")
string(REGEX REPLACE "void +([a-z_]+)\n" "\\1" declared "${declared}")
list(SORT declared)
list(SORT expected_initialisers)
if(NOT declared STREQUAL expected_initialisers)
  message(FATAL_ERROR "protoc-c declared the initialisers\n  ${declared}\n"
                      "instead of\n  ${expected_initialisers}")
endif()

string(REGEX REPLACE
  "(#define QOR__IDENT_EXCHANGE__INIT[^}]*, )QOR__IDENT_PROV_TYPE__[A-Za-z_]+"
  "\\1(Qor__IdentProvType) 0" header "${header}")

file(WRITE ${OUTPUT_DIR}/qor.pb-c.h "${header}")
file(READ ${STAGING_DIR}/qor.pb-c.c source)
file(WRITE ${OUTPUT_DIR}/qor.pb-c.c "${source}")
