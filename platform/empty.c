/* Keeps every library non-empty while its sources are being written. */
int zv_empty_translation_unit_placeholder;
