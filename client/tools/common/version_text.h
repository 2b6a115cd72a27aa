// Comparison of dotted version texts ("1.2.3.4"), as file versions and the service's required
// versions are written. Plain functions over text.
#pragma once

// Compares found with required part by part as numbers: -1 when found is lower, 0 equal, 1
// higher. Parts are split at "." or ","; blanks are skipped; up to four decimal parts count, a
// missing part is 0; any other character ends the text. A null or empty found text is lower
// (-1): a file without a version counts as older. A null or empty required text gives 0: there
// is nothing to be older than.
int CompareVersionText(const char* found, const char* required);
