// Route handlers of the exports (workbooks of the registers and of draws)
// and of backup and restore. Registered in routes.cpp.
#pragma once

#include <string>

#include <httplib.h>

namespace api {

void exportIns(const httplib::Request& req, httplib::Response& res);
void exportMc(const httplib::Request& req, httplib::Response& res);
void exportHis(const httplib::Request& req, httplib::Response& res);
void exportTemplate(const httplib::Request& req, httplib::Response& res);
// The publication list of one draw (id) or of the draws of from..to.
void exportPublic(const httplib::Request& req, httplib::Response& res);

void backup(const httplib::Request& req, httplib::Response& res);
void backups(const httplib::Request& req, httplib::Response& res);
void restore(const httplib::Request& req, httplib::Response& res);

// Answers the file `path` itself as an attachment named `name` (streamed from
// the file, not read into memory). A failure envelope when it cannot be read.
void SendFile(httplib::Response& res, const std::string& path, const std::string& name, const char* mime);

// Whether the request asks for the file itself ("download=1").
bool WantsDownload(const httplib::Request& req);

}  // namespace api
