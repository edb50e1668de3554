// A static object set up before any code runs and never destroyed: for tables that code run from
// static destructors after main returns may still use. Declare it `constinit`.
#pragma once

template <typename T>
union CNeverDestroyed {
    T value;
    constexpr CNeverDestroyed() : value() {}
    ~CNeverDestroyed() {}
};
