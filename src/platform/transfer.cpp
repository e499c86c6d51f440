/*
 * Holds the parts of a transfer that need no network: the default answer for the final URL and a
 * fixed wording for each kind of failure.
 */
#include "platform/transfer.h"

const std::string& Transfer::FinalUrl() const {
  // Static because the caller gets a reference, which must stay valid after the return.
  static const std::string kNone;
  return kNone;
}

const char* TransferErrorName(TransferError error) {
  switch (error) {
    case TransferError::None:
      return "no error";
    case TransferError::Aborted:
      return "aborted";
    case TransferError::TimedOut:
      return "timed out";
    case TransferError::Connect:
      return "connection failed";
    case TransferError::Tls:
      return "TLS failure";
    case TransferError::TooManyRedirects:
      return "too many redirections";
    case TransferError::Refused:
      return "scheme refused";
    case TransferError::HopRefused:
      return "redirection refused";
    case TransferError::LocalNetwork:
      return "redirection to the local network refused";
    case TransferError::BadUrl:
      return "malformed URL";
    case TransferError::Network:
      return "network failure";
    case TransferError::BadFraming:
      return "untrustworthy length";
    case TransferError::Other:
      return "failure";
  }
  // Reached only by a number cast to the enumeration, since each kind returns above.
  return "failure";
}
