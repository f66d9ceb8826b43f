"open

string