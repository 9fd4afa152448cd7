/* The Firebird 4 types that the forwarding fake (fb4forward.c) shows on a Firebird 3
   engine, and how a test declares a column or parameter of one of them.

   The engine stores such a value as its text in a VARCHAR(n) CHARACTER SET OCTETS whose
   length n marks the type (OCTETS keeps n whatever the connection's character set).
   The fake describes it as the Firebird 4 type and translates the buffers. A test
   writes the column's type with FB4_DOMAIN_*, for example
       CREATE TABLE T (ID INTEGER, N VARCHAR(202) CHARACTER SET OCTETS)
   for a NUMERIC(38,2) column, or CAST(? AS VARCHAR(247) CHARACTER SET OCTETS) for a
   DECFLOAT(34) parameter. A time-zone value is kept as "yyyy-mm-dd hh:mm:ss.ffff zone"
   (TIME WITH TIME ZONE without the date), the zone an offset "+05:30" or a region name;
   after SET BIND OF TIME ZONE TO EXTENDED they are described in their extended forms.
   Lengths 252 to 255 are free. */
#ifndef ZEMFA_FAKE_FB4_TYPES_H
#define ZEMFA_FAKE_FB4_TYPES_H

/* SQL type codes that a Firebird 4 client adds. */
#define FB4_SQL_TIMESTAMP_TZ_EX 32748
#define FB4_SQL_TIME_TZ_EX 32750
#define FB4_SQL_INT128 32752
#define FB4_SQL_TIMESTAMP_TZ 32754
#define FB4_SQL_TIME_TZ 32756
#define FB4_SQL_DEC16 32760
#define FB4_SQL_DEC34 32762

/* Marker lengths. NUMERIC(38, s) is FB4_MARK_NUMERIC + s for s from 0 to 38. */
#define FB4_MARK_NUMERIC 200
#define FB4_MARK_INT128 240
#define FB4_MARK_DEC16 246
#define FB4_MARK_DEC34 247
#define FB4_MARK_TIMESTAMP_TZ 250
#define FB4_MARK_TIME_TZ 251
#define FB4_MARK_FIRST 200
#define FB4_MARK_LAST 255

/* The column types as SQL text. */
#define FB4_DOMAIN_TEXT(length) "VARCHAR(" #length ") CHARACTER SET OCTETS"
#define FB4_DOMAIN_INT128 FB4_DOMAIN_TEXT(240)
#define FB4_DOMAIN_DEC16 FB4_DOMAIN_TEXT(246)
#define FB4_DOMAIN_DEC34 FB4_DOMAIN_TEXT(247)
#define FB4_DOMAIN_TIMESTAMP_TZ FB4_DOMAIN_TEXT(250)
#define FB4_DOMAIN_TIME_TZ FB4_DOMAIN_TEXT(251)

#endif
