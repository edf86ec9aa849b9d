#pragma once
// The rates database: the one store of tariffs, a SQL database reached
// through ODBC (by default a SQLite file) with the tables GeneralData,
// SeasonData, TimeOfUseData, TOUHour and BlockData. CRateIO lists the stored
// tariffs' reference names, reads one into `Rate`, saves `Rate` and deletes
// one.
//
// Every value goes into the statements as a bound parameter. Reference names
// are matched without regard to letter case and are unique. A save and a
// delete are one transaction each; replacing a tariff removes all its old
// rows. Rows are read back in the order they were written (each table has an
// automatic ID that is never handed out twice).
#include <cstdint>
#include <memory>
#include <string>

#include "app/tariff/CRate.h"
#include "platform/oleaut/Collection.h"

namespace dao {
class Database;
}

class CRateIO {
public:
    CRateIO();
    ~CRateIO();
    CRateIO(const CRateIO&) = delete;
    CRateIO& operator=(const CRateIO&) = delete;

    // The tariff worked on; a read replaces it, so read it again afterwards.
    CRateRef Rate() const { return rate_; }
    void Rate(CRateRef value) { rate_ = std::move(value); }
    // The rate id (GeneralData.ID) of the tariff last read, saved or deleted.
    int32_t RateID() const { return rateID_; }

    // Opens the database file; a file that does not exist yet is created with
    // the five tables. A file that cannot be opened raises the driver's error;
    // one that lacks a table raises 0x800405E9 with the last failure's text,
    // an Access database 0x800405E9 saying so. A read that fails in a file lacking a column the program uses raises
    // 0x80040204 naming the file, table and column.
    void SetRateDBName(const std::string& path);
    // An Access (Jet or ACE) database, as SetRateDBName refuses it.
    static bool IsAccessDatabase(const std::string& path);
    const std::string& DBName() const { return dbName_; }

    // Reference names (or comments) of the stored tariffs of one kind, in the
    // order they were stored; an empty collection when there is none.
    CollectionRef sGetRateNames(bool bElectric);
    CollectionRef sGetRateDescriptions(bool bElectric);
    // The reference names of all stored tariffs, in the order they were stored.
    CollectionRef sGetAllRateNames();

    // Reads the tariff named by Rate()->s_ReferenceName into a new Rate.
    // Failures: 0x80040201 no such tariff, 0x80040202 no season rows,
    // 0x80040203 no hour or block rows, 0x80040204 anything else. Rows that
    // name a season or period the tariff lacks ask the user whether to go on.
    void nGetRateValuesFromDatabase();
    // Writes Rate as a new tariff (bReplace false: a stored name raises error
    // 3022) or in place of the stored one of its name (bReplace true: -1 and
    // nothing written when there is none). 0 on success.
    int32_t nSaveRateToDatabase(bool bReplace);
    // Deletes the named tariff with all its rows; -1 when there is none.
    int32_t nDeleteRateFromDatabase(const std::string& sReferenceName);

    // The open database (for the program's own checks and tests).
    dao::Database& Database();

    // The five tables, their indexes and the unique case-insensitive index on
    // the reference name, in the dialect of the server behind `db`.
    static void CreateSchema(dao::Database& db);

private:
    struct Statements;
    Statements& statements();
    struct Reads;
    Reads& reads();
    // Our own writes drop the rows kept from the last read (the database's
    // change counters would too; this does not lean on them).
    void forgetRows();
    // A failure of a read, naming the file.
    std::string unreadable(const std::string& why) const;
    // Raises 0x800405E9 naming a table that cannot be read, and with
    // `columns` 0x80040204 naming a column the program uses that a table lacks.
    void checkSchema(bool columns);
    // The first column of a query's rows as texts; a failure in a damaged
    // file names what the file lacks.
    CollectionRef textsOf(const char* sql);
    void deleteChildren(int32_t rateID);
    void deleteRate(int32_t rateID);

    std::string dbName_;
    std::unique_ptr<dao::Database> db_;
    std::unique_ptr<Statements> st_;
    std::unique_ptr<Reads> reads_;
    CRateRef rate_;
    int32_t rateID_ = 0;
};
using CRateIORef = std::shared_ptr<CRateIO>;
