#pragma once
// What must not happen while a connection holds its file in a transaction or savepoint: a box that waits
// for the user would keep a colleague's program on the share from writing for as long as it stands.
#include <functional>

namespace db {

class Connection;

// Runs AThen at once when the connection holds no transaction, else as soon as its transaction has
// ended (committed, rolled back, released or the file closed) on this thread. What is still waiting
// when the connection goes is dropped.
void afterTransaction(Connection& AConnection, std::function<void()> AThen);

}  // namespace db
