/*
 * Fills a request from one settings slot; answer stays empty, so the database table itself is
 * meant.
 */
#include "core/browserequest.h"

#include "common/settings.h"

BrowseRequest BrowseRequest::ForDatabase(int db)
{
    BrowseRequest request;
    request.databasePath = Settings->DbPaths[db];
    request.description = Settings->DbNames[db];
    request.defaultSort = Settings->DefaultSort;
    return request;
}
