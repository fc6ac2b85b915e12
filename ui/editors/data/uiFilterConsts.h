/*
 * Defines the wording for filter conditions and for the entries of a filter box as resource
 * strings, registered together under one group name. Operator captions are lower-case phrases
 * meant to stand between a column and a value, while the box entries are in parentheses.
 * Initialize the unit before looking the captions up through the repository, and balance each
 * initialization with a finalization.
 */
#pragma once
// Filter operator captions and the filter box's captions.
#include <span>

#include "platform/rtl/ResourceStrings.h"

// Reads on from a column name, as in "Price equals 5", so a translation should fit the middle of a
// sentence.
RESOURCESTRING(uiSFilterOperatorEqual, "equals");
RESOURCESTRING(uiSFilterOperatorNotEqual, "does not equal");
RESOURCESTRING(uiSFilterOperatorLess, "is less than");
RESOURCESTRING(uiSFilterOperatorLessEqual, "is less than or equal to");
RESOURCESTRING(uiSFilterOperatorGreater, "is greater than");
RESOURCESTRING(uiSFilterOperatorGreaterEqual, "is greater than or equal to");
RESOURCESTRING(uiSFilterOperatorLike, "like");
RESOURCESTRING(uiSFilterOperatorNotLike, "not like");
RESOURCESTRING(uiSFilterOperatorBetween, "between");
RESOURCESTRING(uiSFilterOperatorNotBetween, "not between");
RESOURCESTRING(uiSFilterOperatorInList, "in");
RESOURCESTRING(uiSFilterOperatorNotInList, "not in");
// From here to "is future" the captions are complete conditions on a date and leave no place for a
// value after them.
RESOURCESTRING(uiSFilterOperatorYesterday, "is yesterday");
RESOURCESTRING(uiSFilterOperatorToday, "is today");
RESOURCESTRING(uiSFilterOperatorTomorrow, "is tomorrow");
// Separate from "is last week" below: one names a count of days, the other a calendar unit, so the
// wording must keep them apart.
RESOURCESTRING(uiSFilterOperatorLast7Days, "is last 7 days");
RESOURCESTRING(uiSFilterOperatorLastWeek, "is last week");
RESOURCESTRING(uiSFilterOperatorLast14Days, "is last 14 days");
RESOURCESTRING(uiSFilterOperatorLastTwoWeeks, "is last two weeks");
RESOURCESTRING(uiSFilterOperatorLast30Days, "is last 30 days");
RESOURCESTRING(uiSFilterOperatorLastMonth, "is last month");
RESOURCESTRING(uiSFilterOperatorLastYear, "is last year");
RESOURCESTRING(uiSFilterOperatorPast, "is past");
RESOURCESTRING(uiSFilterOperatorThisWeek, "is this week");
RESOURCESTRING(uiSFilterOperatorThisMonth, "is this month");
RESOURCESTRING(uiSFilterOperatorThisYear, "is this year");
RESOURCESTRING(uiSFilterOperatorNext7Days, "is next 7 days");
RESOURCESTRING(uiSFilterOperatorNextWeek, "is next week");
RESOURCESTRING(uiSFilterOperatorNext14Days, "is next 14 days");
RESOURCESTRING(uiSFilterOperatorNextTwoWeeks, "is next two weeks");
RESOURCESTRING(uiSFilterOperatorNext30Days, "is next 30 days");
RESOURCESTRING(uiSFilterOperatorNextMonth, "is next month");
RESOURCESTRING(uiSFilterOperatorNextYear, "is next year");
RESOURCESTRING(uiSFilterOperatorFuture, "is future");
// The words that join or negate conditions, not operators on a value.
RESOURCESTRING(uiSFilterAndCaption, "and");
RESOURCESTRING(uiSFilterOrCaption, "or");
RESOURCESTRING(uiSFilterNotCaption, "not");
// The bare word for an empty value; the next two are the full conditions built on the same word.
RESOURCESTRING(uiSFilterBlankCaption, "blank");
RESOURCESTRING(uiSFilterOperatorIsNull, "is blank");
RESOURCESTRING(uiSFilterOperatorIsNotNull, "is not blank");
RESOURCESTRING(uiSFilterOperatorBeginsWith, "begins with");
RESOURCESTRING(uiSFilterOperatorDoesNotBeginWith, "does not begin with");
RESOURCESTRING(uiSFilterOperatorEndsWith, "ends with");
RESOURCESTRING(uiSFilterOperatorDoesNotEndWith, "does not end with");
RESOURCESTRING(uiSFilterOperatorContains, "contains");
RESOURCESTRING(uiSFilterOperatorDoesNotContain, "does not contain");
// The parentheses set these entries apart from data values listed beside them.
RESOURCESTRING(uiSFilterBoxAllCaption, "(All)");
RESOURCESTRING(uiSFilterBoxCustomCaption, "(Custom...)");
RESOURCESTRING(uiSFilterBoxBlanksCaption, "(Blanks)");
RESOURCESTRING(uiSFilterBoxNonBlanksCaption, "(NonBlanks)");

// The group the texts are registered under.
inline constexpr const char* uiFilterConstsGroupName = "DataFilter";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetFilterConstsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeFilterConstsUnit();
// The captions stay registered until as many finalizations as initializations have run; a surplus
// call has no effect.
void FinalizeFilterConstsUnit();
