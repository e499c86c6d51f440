// A page's values after its session was set up again: what the user edited on the page stays,
// everything else follows the new set-up.
#pragma once

// For each field: shown takes after's value when it still holds before's (the value the page was
// given by the previous set-up), so only fields the user left alone change.
template <typename Values, typename... Fields>
void MergeUnedited(Values& shown, const Values& before, const Values& after, Fields... fields) {
  ((shown.*fields == before.*fields ? void(shown.*fields = after.*fields) : void()), ...);
}
