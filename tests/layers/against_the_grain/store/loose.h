// A file at the top of the store, in none of its folders.
#pragma once
