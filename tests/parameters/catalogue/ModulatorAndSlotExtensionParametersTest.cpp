// Tests of one family of the parameter catalogue; filled as the family lands.
