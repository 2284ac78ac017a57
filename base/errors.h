// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>

// The error kinds. Every failure the program meets is an Exception carrying one message,
// which is what the error display shows. Messages are UTF-8 text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The silent kind: it ends what it interrupts and is never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EStreamError : public Exception {
    using Exception::Exception;
};

class EFilerError : public EStreamError {
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName)
        : EStreamError("Cannot create file " + fileName) {}
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName)
        : EStreamError("Cannot open file " + fileName) {}
};

class EWriteError : public EFilerError {
public:
    EWriteError() : EFilerError("Stream write error") {}
    // Putting the old text back failed too: the message says where it is kept.
    explicit EWriteError(const std::string& keptIn)
        : EFilerError("Stream write error. The old text is kept in \"" + keptIn + "\"") {}
};

class EInvalidOperation : public Exception {
    using Exception::Exception;
};

class EResNotFound : public Exception {
public:
    explicit EResNotFound(const std::string& name) : Exception("Resource " + name + " not found") {}
};

class EJPEG : public Exception {
public:
    explicit EJPEG(int errorNumber) : Exception("JPEG error #" + std::to_string(errorNumber)) {}
};
